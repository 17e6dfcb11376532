#pragma once

#include "ui/CountedListModel.h"
#include "ui/ParserResult.h"

#include <QColor>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

// The blocks of one Markdown message for MarkdownContentView. Every change
// of the content renders the whole message again (a streamed reply changes
// on every chunk); rows whose block id is unchanged stay, and a block that
// changed but kept its kind (the paragraph a reply is growing) stays the same
// row with new data, so the view keeps their delegates and only builds the
// rows that are new.
class MarkdownContentModel : public CountedListModel, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(qreal fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY textColorChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        BlockIdRole,
        AttributedTextRole,
        LanguageRole,
        CodeRole,
        AttributedCodeRole,
        IsDarkModeRole,
    };
    Q_ENUM(Role)

    explicit MarkdownContentModel(QObject *parent = nullptr);

    QString content() const { return m_content; }
    void setContent(const QString &content);
    qreal fontSize() const { return m_fontSize; }
    void setFontSize(qreal size);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    int count() const override { return int(m_results.size()); }

    const QList<ParserResult> &blocks() const { return m_results; }

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Opens a link of the message; only http, https and mailto addresses open.
    Q_INVOKABLE bool openLink(const QString &link) const;

    void classBegin() override;
    void componentComplete() override;

Q_SIGNALS:
    void contentChanged();
    void fontSizeChanged();
    void textColorChanged();
    void darkChanged();

private:
    void render(bool restyled);

    QString m_content;
    qreal m_fontSize = 13;
    QColor m_textColor;
    bool m_dark = false;
    bool m_complete = true;
    QList<ParserResult> m_results;
};
