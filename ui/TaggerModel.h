#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The rules of the tag editor (TaggerView): what the field may hold, how a
// candidate is normalised and validated, and the message that hides itself.
class TaggerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList tags READ tags WRITE setTags NOTIFY tagsChanged)
    Q_PROPERTY(QString newTag READ newTag WRITE setNewTag NOTIFY newTagChanged)
    Q_PROPERTY(bool showingError READ showingError NOTIFY showingErrorChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY errorStringChanged)

public:
    static constexpr int maximumTags = 10;
    static constexpr int maximumLength = 64; // user-perceived characters
    static constexpr int errorDurationMs = 3000;

    explicit TaggerModel(QObject *parent = nullptr);

    QStringList tags() const { return m_tags; }
    void setTags(const QStringList &tags);
    QString newTag() const { return m_newTag; }
    // Every change of the field runs the length and comma rules.
    void setNewTag(const QString &text);
    bool showingError() const { return m_showingError; }
    QString errorString() const { return m_errorString; }

    // Return in the field: adds; the field empties on the next turn of the
    // event loop.
    Q_INVOKABLE bool commit();
    // The add symbol: adds; the field empties at once.
    Q_INVOKABLE bool addFromField();
    // A click on a chip: removes every tag equal to it.
    Q_INVOKABLE void removeTag(const QString &tag);

    // Trimmed of white space and line ends, lower-cased by the Unicode
    // default case mapping.
    static QString normalized(const QString &text);
    // The refusal message for a candidate, or nothing when it is accepted.
    static std::optional<QString> validationError(const QString &candidate, const QStringList &tags);
    // Equality of tags: canonical equivalence, case-sensitive.
    static bool sameTag(const QString &a, const QString &b);
    static qsizetype graphemeCount(const QString &text);
    static QString leftGraphemes(const QString &text, qsizetype count);

Q_SIGNALS:
    void tagsChanged();
    // The editor changed the list (an addition or a removal by the user).
    void tagsEdited(const QStringList &tags);
    void newTagChanged();
    void showingErrorChanged();
    void errorStringChanged();

private:
    bool add(const QString &candidate);
    void showError(const QString &message);
    void writeField(const QString &text);

    QStringList m_tags;
    QString m_newTag;
    bool m_showingError = false;
    QString m_errorString;
};
