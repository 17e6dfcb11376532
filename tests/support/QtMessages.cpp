/*
 * Captures Qt's messages while it lives. The constructor installs record and keeps the handler it
 * replaced, which the destructor puts back. Record stores each text under the mutex and then
 * forwards it.
 */
#include "QtMessages.h"

#include <QMutexLocker>

#include <algorithm>

QtMessages::QtMessages()
{
    s_current = this;
    m_previous = qInstallMessageHandler(record);
}

QtMessages::~QtMessages()
{
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
}

int QtMessages::count(const QString &text) const
{
    const QMutexLocker lock(&m_mutex);
    return int(std::count_if(m_lines.cbegin(), m_lines.cend(), [&](const QString &line) { return line.contains(text); }));
}

QStringList QtMessages::lines() const
{
    const QMutexLocker lock(&m_mutex);
    return m_lines;
}

void QtMessages::record(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (QtMessages *self = s_current) {
        {
            const QMutexLocker lock(&self->m_mutex);
            self->m_lines.append(message);
        }
        // The message is forwarded after the lock is released, so the earlier handler still sees
        // and prints every message.
        if (self->m_previous)
            self->m_previous(type, context, message);
    }
}
