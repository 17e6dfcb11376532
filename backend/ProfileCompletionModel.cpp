/*
 * Holds the profile form's answers for QML and emits isFormValidChanged only when a setter flips
 * validity. It sends the trimmed answers through AuthManager::completeProfile as a spawned task,
 * then clears the loading flag and shows any error once that task ends. Submitting and cancelling
 * both do nothing while this model or the AuthManager is loading, and cancelling is a logout.
 */
#include "ProfileCompletionModel.h"

#include "AuthManager.h"

#include "platform/AppError.h"
#include "platform/Tasks.h"

ProfileCompletionModel::ProfileCompletionModel(QObject *parent)
    : QObject(parent)
{
}

void ProfileCompletionModel::setAuthManager(AuthManager *authManager)
{
    if (m_authManager == authManager)
        return;
    m_authManager = authManager;
    Q_EMIT authManagerChanged();
}

void ProfileCompletionModel::setName(const QString &name)
{
    if (m_name == name)
        return;
    // Validity is read before and after the change so the signal fires only on a flip; typing a
    // second letter into an already valid name emits nameChanged alone.
    const bool wasValid = isFormValid();
    m_name = name;
    Q_EMIT nameChanged();
    if (wasValid != isFormValid())
        Q_EMIT isFormValidChanged();
}

void ProfileCompletionModel::setSelectedGender(const QString &gender)
{
    if (m_selectedGender == gender)
        return;
    const bool wasValid = isFormValid();
    m_selectedGender = gender;
    Q_EMIT selectedGenderChanged();
    if (wasValid != isFormValid())
        Q_EMIT isFormValidChanged();
}

void ProfileCompletionModel::setBirthDate(const QDateTime &date)
{
    // No validity signal here, since the birth date takes no part in isFormValid.
    if (m_birthDate == date)
        return;
    m_birthDate = date;
    Q_EMIT birthDateChanged();
}

void ProfileCompletionModel::setIsLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void ProfileCompletionModel::setErrorMessage(const QString &message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

bool ProfileCompletionModel::isFormValid() const
{
    return !trimmedName(m_name).isEmpty() && !m_selectedGender.isEmpty();
}

QVariantList ProfileCompletionModel::genderOptions()
{
    const auto option = [](const char *value, const char *title) {
        return QVariantMap{{QStringLiteral("value"), QString::fromLatin1(value)},
                           {QStringLiteral("title"), QString::fromLatin1(title)}};
    };
    return {option("male", "Male"), option("female", "Female"), option("other", "Other")};
}

QString ProfileCompletionModel::trimmedName(const QString &name)
{
    // Line breaks too: a name of blanks is no name, and the backend refuses
    // one that trims to nothing.
    return name.trimmed();
}

QDateTime ProfileCompletionModel::defaultBirthDate()
{
    // When the date 25 years back is not valid, the current time is returned instead.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime earlier = now.addYears(-25);
    return earlier.isValid() ? earlier : now;
}

void ProfileCompletionModel::submitProfile()
{
    // A second submit while one is saving is ignored, as is a submit while the AuthManager is
    // busy.
    if (!m_authManager || !isFormValid() || m_isLoading || m_authManager->isLoading())
        return;
    setIsLoading(true);
    setErrorMessage(QString());
    // The name is trimmed the same way isFormValid checked it, and only the date part of the birth
    // date is sent.
    spawn(save(trimmedName(m_name), m_selectedGender, m_birthDate.date()), QStringLiteral("ProfileCompletionView"));
}

QCoro::Task<> ProfileCompletionModel::save(QString name, QString gender, QDate birthDate)
{
    // The guard tells whether this model was destroyed while the save was awaited; if so, no
    // member is touched afterwards.
    QPointer<ProfileCompletionModel> self(this);
    std::optional<QString> failure;
    try {
        QCoro::Task<> completing = m_authManager->completeProfile(name, gender, birthDate);
        co_await std::move(completing);
    } catch (const CancellationError &) {
        throw;
    } catch (const AppError &error) {
        failure = error.description();
    }
    if (!self)
        co_return;
    if (failure)
        setErrorMessage(*failure);
    setIsLoading(false);
}

void ProfileCompletionModel::cancelProfile()
{
    if (!m_authManager || m_isLoading || m_authManager->isLoading())
        return;
    spawn(m_authManager->logout(), QStringLiteral("ProfileCompletionView"));
}

void ProfileCompletionModel::prefillName()
{
    if (m_authManager && m_authManager->currentUser())
        setName(m_authManager->currentUser()->name);
}
