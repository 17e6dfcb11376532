#pragma once

#include "core/StoredAvatar.h"
#include "library/AvatarService.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The state and action of the avatar name sheet (AvatarNameSheet): the name
// field, and Save, which stores the trimmed name on the backend, hands it to
// the owner through saved() and closes the sheet. A save outlives the sheet:
// closing it meanwhile does not stop the request, and the owner still hears
// of its success.
class AvatarNameSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(StoredAvatar avatar READ avatar WRITE setAvatar NOTIFY avatarChanged)
    // A text, or null when the avatar has no name yet.
    Q_PROPERTY(QVariant initialName READ initialNameValue WRITE setInitialNameValue NOTIFY initialNameChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
    // Empty while there is none.
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isSaveEnabled READ isSaveEnabled NOTIFY isSaveEnabledChanged)

public:
    explicit AvatarNameSheetModel(QObject *parent = nullptr);

    const StoredAvatar &avatar() const { return m_avatar; }
    void setAvatar(const StoredAvatar &avatar);
    const std::optional<QString> &initialName() const { return m_initialName; }
    void setInitialName(const std::optional<QString> &name);
    QVariant initialNameValue() const;
    void setInitialNameValue(const QVariant &name);
    // The owner's client; the configured backend unless set.
    void setAvatarService(const AvatarService &service) { m_avatarService = service; }

    const QString &name() const { return m_name; }
    void setName(const QString &name);
    bool isSaving() const { return m_isSaving; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    bool isSaveEnabled() const { return !m_isSaving && !m_name.trimmed().isEmpty(); }

    // The sheet came on screen: the field starts with the initial name.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void avatarChanged();
    void initialNameChanged();
    void nameChanged();
    void isSavingChanged();
    void errorMessageChanged();
    void isSaveEnabledChanged();
    // To the owner: the trimmed name is the avatar's name on the backend.
    void saved(const QString &name);
    // The sheet closes itself.
    void dismissRequested();

private:
    QCoro::Task<> saveName(QString trimmedName);
    void setIsSaving(bool saving);
    void setErrorMessage(const std::optional<QString> &message);

    StoredAvatar m_avatar;
    std::optional<QString> m_initialName;
    std::optional<AvatarService> m_avatarService;
    QString m_name;
    bool m_isSaving = false;
    std::optional<QString> m_errorMessage;
};
