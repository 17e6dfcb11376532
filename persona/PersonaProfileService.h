#pragma once

#include "PersonaDictionariesResponse.h"
#include "PersonaError.h"
#include "PersonaPreset.h"
#include "PersonaProfileResponse.h"
#include "PersonaProfileUpdateRequest.h"
#include "PersonaTemplateDetailResponse.h"
#include "PersonaTemplateSummaryResponse.h"

#include "platform/CancellationToken.h"
#include "platform/HttpSession.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The client of the backend's persona routes: presets, the builder's
// dictionaries, shared profiles (templates) and each avatar's profile. Every
// request goes through the authorized request path; its own failures (no
// token, a second 401, transport errors) reach the caller unchanged, the
// rest are PersonaErrors. One instance is shared by the avatars view, both
// persona sheets and the builder. It keeps the presets of its first good
// fetch and the latest good dictionaries, the fallback of a failed fetch.
// Main thread; shows, posts and logs nothing. Not meant to be subclassed
// (QML needs it non-final to create it).
class PersonaProfileService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString baseURL READ baseURL CONSTANT)

public:
    // With the configured API_BASE_URL.
    explicit PersonaProfileService(QObject *parent = nullptr);
    // The backend base URL, used as it is: each route's path is appended.
    explicit PersonaProfileService(QString baseURL, QObject *parent = nullptr);

    const QString &baseURL() const { return m_baseURL; }
    const std::optional<QList<PersonaPreset>> &cachedPresets() const { return m_cachedPresets; }
    const std::optional<PersonaDictionariesResponse> &cachedDictionaries() const { return m_cachedDictionaries; }

    // GET "/persona/presets", once per instance while it succeeds.
    QCoro::Task<QList<PersonaPreset>> fetchPresets(CancellationToken token = {});
    // GET "/persona/dictionaries", always sent; a failure falls back to the
    // cached dictionaries, else throws networkError (invalidURL as itself).
    QCoro::Task<PersonaDictionariesResponse> fetchDictionaries(CancellationToken token = {});
    // GET "/persona/templates"
    QCoro::Task<QList<PersonaTemplateSummaryResponse>> fetchTemplates(CancellationToken token = {});
    // GET "/persona/templates/{id}"
    QCoro::Task<PersonaTemplateDetailResponse> fetchTemplate(QString id);
    // POST "/persona/templates"
    QCoro::Task<PersonaTemplateDetailResponse> createTemplate(PersonaProfileUpdateRequest request);
    // PUT "/persona/templates/{id}"
    QCoro::Task<PersonaTemplateDetailResponse> updateTemplate(QString id, PersonaProfileUpdateRequest request);
    // DELETE "/persona/templates/{id}?mode=copy_then_delete|detach_all"
    QCoro::Task<> deleteTemplate(QString id, bool copyForAvatars);
    // GET "/persona/{avatar id}"; nothing when the avatar has no profile (404).
    QCoro::Task<std::optional<PersonaProfileResponse>> fetchProfile(QString avatarId, CancellationToken token = {});
    // PUT "/persona/{avatar id}" with {"is_custom": false, "preset_key": key}
    QCoro::Task<PersonaProfileResponse> assignPreset(QString avatarId, QString presetKey);
    // PUT "/persona/{avatar id}" with {"template_id": id}
    QCoro::Task<PersonaProfileResponse> assignTemplate(QString avatarId, QString templateId);
    // PUT "/persona/{avatar id}" with the whole persona
    QCoro::Task<PersonaProfileResponse> updateProfile(QString avatarId, PersonaProfileUpdateRequest request);
    // DELETE "/persona/{avatar id}"
    QCoro::Task<> deleteProfile(QString avatarId);

private:
    // Always held in a named local when passed in a co_await: GCC 12
    // destroys a lambda's captures twice when a temporary one meets an
    // exception there.
    using BodyEncoder = std::function<QByteArray()>;

    // Builds the URL (invalidURL), encodes the body (its own error), sends
    // through the authorized request and returns the response of any status.
    QCoro::Task<HttpResponse> send(QByteArray method, QString pathAndQuery, BodyEncoder body = {},
                                   CancellationToken token = {});
    // send, then: outside 200..299 is invalidResponse; returns the body.
    QCoro::Task<QByteArray> sendChecked(QByteArray method, QString pathAndQuery, BodyEncoder body = {},
                                        CancellationToken token = {});
    // sendChecked and decode the body as an avatar's profile.
    QCoro::Task<PersonaProfileResponse> putProfile(QString avatarId, BodyEncoder body);

    // "/persona/" and the id, percent-encoded so that it stays one segment.
    static QString profilePath(const QString &avatarId);
    static QString templatePath(const QString &id);

    QString m_baseURL;
    std::optional<QList<PersonaPreset>> m_cachedPresets;
    std::optional<PersonaDictionariesResponse> m_cachedDictionaries;
};
