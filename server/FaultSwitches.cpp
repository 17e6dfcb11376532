/*
 * Parses fault rules from text and hands out the fault a request should get. parse turns one rule
 * string into a FaultRule, and add appends it to the list. take walks the list from first to last
 * and returns the mode of the first rule that matches. A rule with a count is removed once its
 * count reaches zero; a rule with remaining -1 stays until clear.
 */
#include "FaultSwitches.h"

bool FaultRule::matches(const QByteArray &requestMethod, const QString &requestPath) const
{
    // An empty method matches any method; otherwise the request method must equal it exactly, and
    // parse has already uppercased it.
    if (!method.isEmpty() && method != requestMethod)
        return false;
    return prefix ? requestPath.startsWith(path) : requestPath == path;
}

std::optional<FaultRule> FaultRule::parse(const QString &text)
{
    // The last '=' is the split point, so a path that holds '=' stays in the target. equals <= 0
    // rejects text with no '=' and text with an empty target.
    const qsizetype equals = text.lastIndexOf(QLatin1Char('='));
    if (equals <= 0)
        return std::nullopt;
    FaultRule rule;
    QString target = text.left(equals).trimmed();
    QString action = text.mid(equals + 1).trimmed();

    // Only a space after the first character splits off a method: "GET /users/me" gives method
    // "GET" and target "/users/me".
    const qsizetype space = target.indexOf(QLatin1Char(' '));
    if (space > 0) {
        rule.method = target.left(space).toUpper().toLatin1();
        target = target.mid(space + 1).trimmed();
    }
    // "/avatars*" becomes the prefix "/avatars", which startsWith also matches for "/avatarsX".
    if (target.endsWith(QLatin1Char('*'))) {
        rule.prefix = true;
        target.chop(1);
    }
    if (!target.startsWith(QLatin1Char('/')))
        return std::nullopt;
    rule.path = target;

    // "drop:3" gives remaining 3 and action "drop". A count that is not a number, or is below 1,
    // rejects the whole rule.
    const qsizetype colon = action.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        bool ok = false;
        rule.remaining = action.mid(colon + 1).toInt(&ok);
        if (!ok || rule.remaining < 1)
            return std::nullopt;
        action = action.left(colon);
    }
    if (action == QLatin1String("500"))
        rule.mode = FaultMode::ServerError;
    else if (action == QLatin1String("401"))
        rule.mode = FaultMode::Unauthorized;
    else if (action == QLatin1String("drop"))
        rule.mode = FaultMode::Drop;
    else
        return std::nullopt;
    return rule;
}

void FaultSwitches::add(const FaultRule &rule)
{
    m_rules.append(rule);
}

void FaultSwitches::clear()
{
    m_rules.clear();
}

std::optional<FaultMode> FaultSwitches::take(const QByteArray &method, const QString &path,
                                             const QList<FaultMode> &modes)
{
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
        FaultRule &rule = m_rules[i];
        // Rules whose mode is outside a non-empty `modes` are skipped, so a caller asking only for
        // Unauthorized leaves a ServerError rule uncounted.
        if (!rule.matches(method, path) || (!modes.isEmpty() && !modes.contains(rule.mode)))
            continue;
        const FaultMode mode = rule.mode;
        // A rule with remaining -1 is never counted down. With remaining 1 the count drops to 0
        // and the rule is removed, and its mode is still returned from the copy above. The method
        // returns at once, so the shifted indices are never visited.
        if (rule.remaining > 0 && --rule.remaining == 0)
            m_rules.removeAt(i);
        return mode;
    }
    return std::nullopt;
}
