#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

enum class FaultMode { ServerError, Unauthorized, Drop };

// One switched-on failure: requests whose method and path match answer with
// the fault instead of their route, `remaining` times (-1: until cleared).
// The WebSocket path "/ws/" takes the same rules: Unauthorized refuses the
// handshake, ServerError answers each message with an error frame, Drop
// closes the socket after the first reply chunk.
struct FaultRule
{
    QByteArray method; // empty: any method
    QString path;      // exact path, or a prefix when `prefix` is set
    bool prefix = false;
    FaultMode mode = FaultMode::ServerError;
    int remaining = -1;

    bool matches(const QByteArray &requestMethod, const QString &requestPath) const;

    // "[METHOD ]PATH[*]=500|401|drop[:COUNT]", for example "GET /users/me=401:1"
    // or "/avatars*=500".
    static std::optional<FaultRule> parse(const QString &text);
};

class FaultSwitches
{
public:
    void add(const FaultRule &rule);
    void clear();
    // The fault for this request, if a rule with one of `modes` (any when
    // empty) matches; counts the rule down.
    std::optional<FaultMode> take(const QByteArray &method, const QString &path, const QList<FaultMode> &modes = {});

private:
    QList<FaultRule> m_rules;
};
