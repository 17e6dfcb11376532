#pragma once

#include <QDateTime>
#include "AuthManager.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The state of ProfileCompletionView: the three answers, the save under way
// and its error. The form is valid with a name that is more than white space
// and a chosen gender; the birth date is taken as it is.
class ProfileCompletionModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AuthManager *authManager READ authManager WRITE setAuthManager NOTIFY authManagerChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    // "", "male", "female" or "other".
    Q_PROPERTY(QString selectedGender READ selectedGender WRITE setSelectedGender NOTIFY selectedGenderChanged)
    Q_PROPERTY(QDateTime birthDate READ birthDate WRITE setBirthDate NOTIFY birthDateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // Empty: no message.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isFormValid READ isFormValid NOTIFY isFormValidChanged)
    // [{value, title}] in the order shown.
    Q_PROPERTY(QVariantList genderOptions READ genderOptions CONSTANT)

public:
    explicit ProfileCompletionModel(QObject *parent = nullptr);

    AuthManager *authManager() const { return m_authManager; }
    void setAuthManager(AuthManager *authManager);
    const QString &name() const { return m_name; }
    void setName(const QString &name);
    const QString &selectedGender() const { return m_selectedGender; }
    void setSelectedGender(const QString &gender);
    const QDateTime &birthDate() const { return m_birthDate; }
    void setBirthDate(const QDateTime &date);
    bool isLoading() const { return m_isLoading; }
    const QString &errorMessage() const { return m_errorMessage; }
    bool isFormValid() const;
    static QVariantList genderOptions();

    Q_INVOKABLE void submitProfile();
    Q_INVOKABLE void cancelProfile();
    // Takes the name the backend already holds, when a user is loaded.
    Q_INVOKABLE void prefillName();

    // White space and line breaks removed at both ends: what is checked is
    // what is sent.
    static QString trimmedName(const QString &name);
    // Now, 25 years earlier.
    static QDateTime defaultBirthDate();

Q_SIGNALS:
    void authManagerChanged();
    void nameChanged();
    void selectedGenderChanged();
    void birthDateChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void isFormValidChanged();

private:
    QCoro::Task<> save(QString name, QString gender, QDate birthDate);
    void setIsLoading(bool loading);
    void setErrorMessage(const QString &message);

    QPointer<AuthManager> m_authManager;
    QString m_name;
    QString m_selectedGender;
    QDateTime m_birthDate = defaultBirthDate();
    bool m_isLoading = false;
    QString m_errorMessage;
};
