#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Qt's own messages (warnings of its modules, which go around the
// application's log) while it lives, counted from any thread and passed on.
class QtMessages
{
public:
    QtMessages();
    ~QtMessages();
    QtMessages(const QtMessages &) = delete;
    QtMessages &operator=(const QtMessages &) = delete;

    // Messages that contain `text`.
    int count(const QString &text) const;
    QStringList lines() const;

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message);

    static inline QtMessages *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};
