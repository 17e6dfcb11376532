#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

// The runtime manager's log: the Qt logging category "<subsystem>.NodeRuntime",
// so its lines can be filtered like any other category
// (QT_LOGGING_RULES="app.murrowvane.Murrowvane.NodeRuntime.debug=false").
class NodeRuntimeLogger
{
public:
    explicit NodeRuntimeLogger(const QString &subsystem);
    NodeRuntimeLogger(const NodeRuntimeLogger &) = delete;
    NodeRuntimeLogger &operator=(const NodeRuntimeLogger &) = delete;

    static QString categoryName(const QString &subsystem);

    const QLoggingCategory &category() const { return m_category; }
    void debug(const QString &line) const;
    void info(const QString &line) const;
    void error(const QString &line) const;

private:
    QByteArray m_name; // the category keeps a pointer to it
    QLoggingCategory m_category;
};
