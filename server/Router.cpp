/*
 * Keeps the route table as patterns split once into segments, and picks the route for a method and
 * a path. add marks each segment as a literal, or as a {parameter} with an optional literal
 * suffix, and counts the literal segments. match tries every entry in the order they were added
 * and gathers the methods of each entry whose path matches. It keeps the entry of the asked method
 * with the most literal segments, and only then checks the captured values.
 */
#include "Router.h"

#include "platform/UrlText.h"

#include <algorithm>

namespace {
QStringList splitPath(const QString &path)
{
    // "/a/b/" -> ["a", "b", ""]: a trailing slash is a segment of its own.
    return path.mid(1).split(QLatin1Char('/'));
}
} // namespace

bool Router::isValidId(const QString &text)
{
    // Every character is checked: a pattern ending in "$" would also let a
    // final line break through.
    return text.size() <= 128 && UrlText::isSafeId(text);
}

void Router::add(const QByteArray &method, const QString &pattern, Access access, Handler handler)
{
    Entry entry;
    entry.route = Route{method, pattern, access, std::move(handler)};
    for (const QString &part : splitPath(pattern)) {
        Segment segment;
        if (part.startsWith(QLatin1Char('{'))) {
            const qsizetype close = part.indexOf(QLatin1Char('}'));
            // The parameter is the text between '{' and the first '}', and the rest is its suffix:
            // "{id}.glb" gives the parameter "id" and the literal ".glb".
            segment.parameter = part.mid(1, close - 1);
            segment.literal = part.mid(close + 1);
        } else {
            segment.literal = part;
            // Only whole literal segments count toward precedence; "{id}.glb" adds nothing.
            ++entry.literalCount;
        }
        entry.segments.append(segment);
    }
    m_entries.append(std::move(entry));
}

bool Router::matchSegments(const Entry &entry, const QStringList &parts, QHash<QString, QString> *params)
{
    if (parts.size() != entry.segments.size())
        return false;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const Segment &segment = entry.segments.at(i);
        const QString &part = parts.at(i);
        if (segment.parameter.isEmpty()) {
            if (part != segment.literal)
                return false;
            continue;
        }
        if (!part.endsWith(segment.literal))
            return false;
        // The suffix is stripped from the part: "abc.glb" against ".glb" captures "abc".
        params->insert(segment.parameter, part.left(part.size() - segment.literal.size()));
    }
    return true;
}

Router::Match Router::match(const QByteArray &method, const QString &path) const
{
    const QStringList parts = splitPath(path);
    Match best;
    int bestLiterals = -1;
    QList<QByteArray> pathMethods;
    for (const Entry &entry : m_entries) {
        QHash<QString, QString> params;
        if (!matchSegments(entry, parts, &params))
            continue;
        if (!pathMethods.contains(entry.route.method))
            pathMethods.append(entry.route.method);
        // The test is a strict '>' on the count. Among routes with equal counts, the one added
        // first wins.
        if (entry.route.method != method || entry.literalCount <= bestLiterals)
            continue;
        bestLiterals = entry.literalCount;
        best.kind = Match::Kind::Found;
        best.route = &entry.route;
        best.params = std::move(params);
    }
    if (!best.route) {
        // Without a route for this method, the path's other methods decide the kind: none gives
        // 404, some give 405. They are sorted for the Allow list.
        best.kind = pathMethods.isEmpty() ? Match::Kind::NotFound : Match::Kind::MethodNotAllowed;
        std::sort(pathMethods.begin(), pathMethods.end());
        best.allowedMethods = std::move(pathMethods);
        return best;
    }
    // Only the winning route's values are checked, and the first bad one found is named. Iteration
    // order over a QHash is not fixed, so with two bad values either may be reported.
    for (auto it = best.params.cbegin(); it != best.params.cend(); ++it) {
        if (!isValidId(it.value())) {
            best.kind = Match::Kind::BadParameter;
            best.badParameter = it.key();
            break;
        }
    }
    return best;
}
