/*
 * Stores chat topics and messages through Database::run, limiting every topic read and delete to
 * the owning user id. Messages have no user column, so listing and counting them join to topics
 * and filter on the topic's owner, with messageConditions building the WHERE clause and bound
 * values shared by both queries. Topic lists sort by created_at with rowid breaking ties, and
 * message lists sort by id descending. createTopic names the topic with topicName, inserts it and
 * reads the stored row back through findTopic.
 */
#include "ChatStore.h"

#include "Database.h"
#include "StoreValues.h"

#include <QRegularExpression>
#include <QUuid>

using namespace StoreValues;

namespace {
// readTopic reads these columns by position, so their order here and the indexes there must change
// together.
const QString topicColumns = QStringLiteral("t.id, t.name, t.user_id, t.folder_id, t.created_at");

TopicRecord readTopic(const QSqlQuery &row)
{
    // Index 3 is folder_id, the only nullable column read here, so it alone goes through
    // optionalText.
    return {row.value(0).toString(), row.value(1).toString(), row.value(2).toString(), optionalText(row.value(3)),
            row.value(4).toString()};
}

QList<TopicRecord> readTopics(QSqlQuery rows)
{
    QList<TopicRecord> topics;
    while (rows.next())
        topics.append(readTopic(rows));
    return topics;
}

// The WHERE clause of the message filters and its values. The clause is
// one of four fixed texts; the values are bound.
QString messageConditions(const QString &userId, const ChatStore::MessageFilter &filter, QVariantList *values)
{
    // Values are appended in the same order as the placeholders they fill; the owner condition is
    // always present and always first.
    QString where = QStringLiteral("t.user_id = ?");
    values->append(userId);
    if (filter.topicId) {
        where += QStringLiteral(" AND m.topic_id = ?");
        values->append(*filter.topicId);
    }
    if (filter.excludeTopicId) {
        where += QStringLiteral(" AND m.topic_id <> ?");
        values->append(*filter.excludeTopicId);
    }
    return where;
}

QString likePattern(const QString &text)
{
    // The backslash is escaped first so the backslashes added for % and _ are not doubled: 50%_a
    // becomes %50\%\_a%, which with ESCAPE '\' matches that text literally anywhere.
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}
} // namespace

ChatStore::ChatStore(const Database &database)
    : m_database(database)
{
}

std::optional<TopicRecord> ChatStore::findTopic(const QString &userId, const QString &topicId) const
{
    QSqlQuery row = m_database.run(
        QStringLiteral("SELECT %1 FROM topics t WHERE t.user_id = ? AND t.id = ?").arg(topicColumns),
        {userId, topicId});
    // A topic that exists but belongs to another user also yields nullopt.
    return row.next() ? std::optional<TopicRecord>(readTopic(row)) : std::nullopt;
}

QString ChatStore::topicName(const QString &firstMessage)
{
    // Compiled once and reused by every call.
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QString name = firstMessage.simplified();
    // Example: "  hello,   how are you doing today my friend?" splits into 8 words and keeps the
    // first 6, giving "hello, how are you doing today", which ends as "Hello, how are you doing
    // today".
    QStringList words = name.split(space, Qt::SkipEmptyParts);
    if (words.size() > 6)
        words = words.mid(0, 6);
    name = words.join(QLatin1Char(' '));
    // Keeps at most 47 characters plus an ellipsis, 48 in all; the ellipsis is not in the
    // punctuation set below, so a cut name keeps it.
    if (name.size() > 48)
        name = name.left(47).trimmed() + QChar(0x2026);
    while (!name.isEmpty() && QStringLiteral(".,;:!?-").contains(name.back()))
        name.chop(1);
    // A message of only spaces or of only those punctuation marks ends up empty here.
    if (name.isEmpty())
        return QStringLiteral("New conversation");
    name[0] = name[0].toUpper();
    return name;
}

TopicRecord ChatStore::createTopic(const QString &userId, const QString &firstMessage,
                                   const std::optional<QString> &rpmAvatarId)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_database.run(QStringLiteral("INSERT INTO topics (id, user_id, name, rpm_avatar_id, created_at) VALUES (?, ?, ?, ?, ?)"),
                   {id, userId, topicName(firstMessage), nullable(rpmAvatarId), timestamp()});
    // run throws when the insert fails, so the row exists for this user when it is read back with
    // its stored created_at.
    return *findTopic(userId, id);
}

QList<TopicRecord> ChatStore::topics(const QString &userId, qint64 limit, qint64 offset, bool newestFirst) const
{
    // rowid breaks ties between topics created within the same timestamp, so pages neither repeat
    // nor skip rows.
    const QString sql = newestFirst
        ? QStringLiteral("SELECT %1 FROM topics t WHERE t.user_id = ? ORDER BY t.created_at DESC, t.rowid DESC "
                         "LIMIT ? OFFSET ?")
        : QStringLiteral("SELECT %1 FROM topics t WHERE t.user_id = ? ORDER BY t.created_at, t.rowid LIMIT ? OFFSET ?");
    return readTopics(m_database.run(sql.arg(topicColumns), {userId, limit, offset}));
}

qint64 ChatStore::topicCount(const QString &userId) const
{
    QSqlQuery row = m_database.run(QStringLiteral("SELECT COUNT(*) FROM topics WHERE user_id = ?"), {userId});
    return row.next() ? row.value(0).toLongLong() : 0;
}

QList<TopicRecord> ChatStore::searchTopics(const QString &userId, const QString &text, qint64 limit) const
{
    // One pattern is bound twice: once against the topic name and once against any message of the
    // topic.
    const QString pattern = likePattern(text);
    return readTopics(m_database.run(
        QStringLiteral("SELECT %1 FROM topics t WHERE t.user_id = ? AND (t.name LIKE ? ESCAPE '\\' OR EXISTS "
                       "(SELECT 1 FROM messages m WHERE m.topic_id = t.id AND m.message LIKE ? ESCAPE '\\')) "
                       "ORDER BY t.created_at DESC, t.rowid DESC LIMIT ?")
            .arg(topicColumns),
        {userId, pattern, pattern, limit}));
}

bool ChatStore::deleteTopic(const QString &userId, const QString &topicId)
{
    // Returns false when no row of this user matched; the topic's messages go with it through the
    // schema's ON DELETE CASCADE, which Database enables with foreign_keys.
    return m_database.run(QStringLiteral("DELETE FROM topics WHERE user_id = ? AND id = ?"), {userId, topicId})
               .numRowsAffected()
           > 0;
}

qint64 ChatStore::addMessage(const QString &topicId, const QString &sender, const QString &text,
                             const std::optional<qint64> &parentId)
{
    // The topic's owner is not checked here; an unknown topic id fails the foreign key and throws
    // DatabaseError.
    const QSqlQuery insert = m_database.run(
        QStringLiteral("INSERT INTO messages (topic_id, sender, message, parent_id, created_at) VALUES (?, ?, ?, ?, ?)"),
        {topicId, sender, text, nullable(parentId), timestamp()});
    return insert.lastInsertId().toLongLong();
}

QList<MessageRecord> ChatStore::messages(const QString &userId, const MessageFilter &filter, qint64 limit,
                                         qint64 offset) const
{
    QVariantList values;
    const QString where = messageConditions(userId, filter, &values);
    // Limit and offset come after the filter values because their placeholders close the
    // statement.
    values << limit << offset;
    // Newest first by insert id, mixed across all of the user's matching topics.
    QSqlQuery rows = m_database.run(
        QStringLiteral("SELECT m.id, m.topic_id, m.sender, m.message, m.parent_id, m.created_at FROM messages m "
                       "JOIN topics t ON t.id = m.topic_id WHERE %1 ORDER BY m.id DESC LIMIT ? OFFSET ?")
            .arg(where),
        values);
    QList<MessageRecord> list;
    while (rows.next()) {
        MessageRecord message;
        message.id = rows.value(0).toLongLong();
        message.topicId = rows.value(1).toString();
        message.sender = rows.value(2).toString();
        message.message = rows.value(3).toString();
        // A NULL parent_id leaves parentId empty.
        if (!rows.value(4).isNull())
            message.parentId = rows.value(4).toLongLong();
        message.createdAt = rows.value(5).toString();
        list.append(message);
    }
    return list;
}

qint64 ChatStore::messageCount(const QString &userId, const MessageFilter &filter) const
{
    QVariantList values;
    const QString where = messageConditions(userId, filter, &values);
    QSqlQuery row = m_database.run(
        QStringLiteral("SELECT COUNT(*) FROM messages m JOIN topics t ON t.id = m.topic_id WHERE %1").arg(where),
        values);
    return row.next() ? row.value(0).toLongLong() : 0;
}
