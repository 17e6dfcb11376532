#pragma once

#include "ApiRequest.h"
#include "ApiResponse.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// The route table. Patterns are paths whose segments are literal text or a
// parameter "{name}", optionally followed by a literal suffix ("{id}.glb").
// Parameters match one segment and must be [A-Za-z0-9_-]+ (else 400). When
// several routes match a path, the one with more literal segments wins, so
// "/persona/presets" is served before "/persona/{id}".
class Router
{
public:
    enum class Access { Public, SignedIn };
    using Handler = std::function<ApiResponse(ApiRequest &)>;

    struct Route
    {
        QByteArray method;
        QString pattern;
        Access access = Access::SignedIn;
        Handler handler;
    };

    struct Match
    {
        enum class Kind { Found, NotFound, MethodNotAllowed, BadParameter } kind = Kind::NotFound;
        const Route *route = nullptr;
        QHash<QString, QString> params;
        QString badParameter;
        QList<QByteArray> allowedMethods; // MethodNotAllowed: what the path does take, for Allow
    };

    void add(const QByteArray &method, const QString &pattern, Access access, Handler handler);
    // A route served by a member function of `owner`.
    template<typename Owner>
    void add(const QByteArray &method, const QString &pattern, Access access, Owner *owner,
             ApiResponse (Owner::*member)(ApiRequest &))
    {
        add(method, pattern, access, [owner, member](ApiRequest &request) { return (owner->*member)(request); });
    }
    Match match(const QByteArray &method, const QString &path) const;

    // 1 to 128 of [A-Za-z0-9_-], nothing else.
    static bool isValidId(const QString &text);

private:
    struct Segment
    {
        QString literal;   // whole segment, or the suffix after a parameter
        QString parameter; // empty: a literal segment
    };
    struct Entry
    {
        Route route;
        QList<Segment> segments;
        int literalCount = 0;
    };
    static bool matchSegments(const Entry &entry, const QStringList &parts, QHash<QString, QString> *params);

    QList<Entry> m_entries;
};
