/*
 * Holds the category name's bytes before the category that points into them, so m_name is built
 * first and outlives m_category. Each method writes one unquoted line at its own level.
 */
#include "NodeRuntimeLogger.h"

NodeRuntimeLogger::NodeRuntimeLogger(const QString &subsystem)
    : m_name(categoryName(subsystem).toUtf8())
    , m_category(m_name.constData())
{
}

QString NodeRuntimeLogger::categoryName(const QString &subsystem)
{
    return subsystem + QStringLiteral(".NodeRuntime");
}

void NodeRuntimeLogger::debug(const QString &line) const
{
    qCDebug(m_category).noquote() << line;
}

void NodeRuntimeLogger::info(const QString &line) const
{
    qCInfo(m_category).noquote() << line;
}

void NodeRuntimeLogger::error(const QString &line) const
{
    qCCritical(m_category).noquote() << line;
}
