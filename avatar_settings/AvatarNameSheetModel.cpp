/*
 * Holds the name sheet's field and runs its save. save trims the field and refuses an empty name
 * with an error; otherwise it marks the model saving and starts saveName through spawn. saveName
 * renames the avatar through the set service, or one built from the environment. On success it
 * emits saved and dismissRequested; on failure it shows a fixed error, and in both cases it then
 * clears the saving flag. isSaveEnabled derives from the name and the saving flag, so its change
 * signal is chained to both.
 */
#include "AvatarNameSheetModel.h"

#include "library/AvatarUpdateRequest.h"
#include "persona/Attempt.h"
#include "persona/Published.h"
#include "platform/Tasks.h"

#include <QPointer>

namespace {
const QString nameRequired = QStringLiteral("Avatar name is required.");
const QString saveFailed = QStringLiteral("Failed to save avatar name.");
} // namespace

AvatarNameSheetModel::AvatarNameSheetModel(QObject *parent)
    : QObject(parent)
{
    connect(this, &AvatarNameSheetModel::nameChanged, this, &AvatarNameSheetModel::isSaveEnabledChanged);
    connect(this, &AvatarNameSheetModel::isSavingChanged, this, &AvatarNameSheetModel::isSaveEnabledChanged);
}

void AvatarNameSheetModel::setAvatar(const StoredAvatar &avatar)
{
    publish(this, m_avatar, avatar, &AvatarNameSheetModel::avatarChanged);
}

void AvatarNameSheetModel::setInitialName(const std::optional<QString> &name)
{
    publish(this, m_initialName, name, &AvatarNameSheetModel::initialNameChanged);
}

QVariant AvatarNameSheetModel::initialNameValue() const
{
    return m_initialName ? QVariant(*m_initialName) : QVariant();
}

void AvatarNameSheetModel::setInitialNameValue(const QVariant &name)
{
    // Both an undefined and a null value from QML clear the initial name; any other value is taken
    // as its text.
    const bool absent = !name.isValid() || name.isNull();
    setInitialName(absent ? std::nullopt : std::optional<QString>(name.toString()));
}

void AvatarNameSheetModel::setName(const QString &name)
{
    publish(this, m_name, name, &AvatarNameSheetModel::nameChanged);
}

void AvatarNameSheetModel::appear()
{
    setName(m_initialName.value_or(QString()));
}

void AvatarNameSheetModel::save()
{
    // A second tap while a save runs would otherwise send the rename twice.
    if (m_isSaving)
        return;
    const QString trimmedName = m_name.trimmed();
    if (trimmedName.isEmpty()) {
        setErrorMessage(nameRequired);
        return;
    }
    setIsSaving(true);
    setErrorMessage(std::nullopt);
    spawn(saveName(trimmedName), QStringLiteral("AvatarNameSheet save"));
}

void AvatarNameSheetModel::cancel()
{
    Q_EMIT dismissRequested();
}

QCoro::Task<> AvatarNameSheetModel::saveName(QString trimmedName)
{
    const QPointer<AvatarNameSheetModel> self(this);
    AvatarUpdateRequest request;
    request.name = trimmedName;
    const AvatarService avatars = m_avatarService.value_or(AvatarService::fromEnvironment());
    const std::optional<AvatarResponse> renamed = co_await attempt(avatars.updateAvatar(m_avatar.avatarId, request));
    // The model can be destroyed during the request, and after that no member may be touched.
    if (!self)
        co_return;
    if (renamed) {
        Q_EMIT saved(trimmedName);
        // A handler of saved may destroy the model, so it is checked again before each further
        // signal or setter.
        if (self)
            Q_EMIT dismissRequested();
    } else {
        setErrorMessage(saveFailed);
    }
    if (self)
        setIsSaving(false);
}

void AvatarNameSheetModel::setIsSaving(bool saving)
{
    publish(this, m_isSaving, saving, &AvatarNameSheetModel::isSavingChanged);
}

void AvatarNameSheetModel::setErrorMessage(const std::optional<QString> &message)
{
    publish(this, m_errorMessage, message, &AvatarNameSheetModel::errorMessageChanged);
}
