/*
 * Serves the public pages that need no sign-in: a themed welcome page, a JSON update feed, an HTML
 * release page and a health check. The feed and the release page report the same version and the
 * same publication date. The version comes from the server options when one is set, and otherwise
 * from the application's own version.
 */
#include "PageRoutes.h"

#include "JsonRecords.h"
#include "PageTemplate.h"
#include "Router.h"
#include "ServerContext.h"
#include "ServerOptions.h"

#include "platform/AppIdentity.h"

#include <QDate>

PageRoutes::PageRoutes(ServerContext &context)
    : m_context(context)
    , m_publishedAt(QDate::currentDate().toString(Qt::ISODate))
{
}

void PageRoutes::registerOn(Router &router)
{
    using Access = Router::Access;
    router.add("GET", QStringLiteral("/welcome"), Access::Public, this, &PageRoutes::welcome);
    router.add("GET", QStringLiteral("/updates/appcast.json"), Access::Public, this, &PageRoutes::appcast);
    router.add("GET", QStringLiteral("/updates/"), Access::Public, this, &PageRoutes::releasePage);
    router.add("GET", QStringLiteral("/health"), Access::Public, this, &PageRoutes::health);
}

QString PageRoutes::offeredVersion() const
{
    // An empty option means no override, so the running build's version is offered.
    return m_context.options.updateVersion.isEmpty() ? AppIdentity::version() : m_context.options.updateVersion;
}

ApiResponse PageRoutes::welcome(ApiRequest &request)
{
    // Any theme value other than exactly "dark", including a missing one, falls back to "light".
    const QString theme = request.queryValue(QStringLiteral("theme")) == QStringLiteral("dark") ? QStringLiteral("dark")
                                                                                                : QStringLiteral("light");
    return ApiResponse::html(PageTemplate::render(QStringLiteral("welcome.html"), {{QStringLiteral("THEME"), theme}}));
}

ApiResponse PageRoutes::appcast(ApiRequest &request)
{
    // The release-page link is built from the request's origin, so it points at whichever host the
    // client reached.
    return ApiResponse::json(
        JsonRecords::appcast(offeredVersion(), request.origin + QStringLiteral("/updates/"), m_publishedAt));
}

ApiResponse PageRoutes::releasePage(ApiRequest &)
{
    return ApiResponse::html(PageTemplate::render(QStringLiteral("updates.html"),
                                                  {{QStringLiteral("VERSION"), offeredVersion()},
                                                   {QStringLiteral("PUBLISHED_AT"), m_publishedAt}}));
}

ApiResponse PageRoutes::health(ApiRequest &)
{
    return ApiResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
}
