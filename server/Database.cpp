#include "Database.h"

#include <QAtomicInt>
#include <QSqlError>

namespace {
// Qt keys connections by name, so each instance takes the next number; the atomic increment keeps
// instances built at the same time from sharing one.
QAtomicInt connectionCounter;

// Never returns, so the caller's code after a failed prepare or exec is not reached.
[[noreturn]] void throwError(const QString &what, const QSqlError &error)
{
    // SQLITE_BUSY and SQLITE_LOCKED: another connection holds the lock.
    const QString code = error.nativeErrorCode();
    // The native code is compared as text.
    if (code == QLatin1String("5") || code == QLatin1String("6"))
        throw DatabaseBusyError(QStringLiteral("%1: the database is locked (%2)").arg(what, error.text()));
    throw DatabaseError(QStringLiteral("%1: %2").arg(what, error.text()));
}

// Version 1 of the schema. Per-avatar data hangs off `avatars` and goes with
// it; topics and their messages belong to the user.
const char *const schema[] = {
    R"(CREATE TABLE users (
        id TEXT PRIMARY KEY, provider TEXT NOT NULL, account TEXT NOT NULL,
        name TEXT NOT NULL, email TEXT, gender TEXT, birth_date TEXT, rpm_user_id TEXT,
        created_at TEXT NOT NULL, UNIQUE (provider, account)))",
    R"(CREATE TABLE auth_codes (
        code_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        provider TEXT NOT NULL, state TEXT NOT NULL, expires_at INTEGER NOT NULL))",
    R"(CREATE TABLE sessions (
        id INTEGER PRIMARY KEY AUTOINCREMENT, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        refresh_hash TEXT NOT NULL UNIQUE, created_at INTEGER NOT NULL, revoked INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE access_tokens (
        token_hash TEXT PRIMARY KEY, session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
        expires_at INTEGER NOT NULL))",
    R"(CREATE TABLE rpm_users (
        id TEXT PRIMARY KEY, owner_id TEXT REFERENCES users(id) ON DELETE SET NULL, created_at TEXT NOT NULL))",
    R"(CREATE TABLE rpm_tokens (
        token_hash TEXT PRIMARY KEY, rpm_user_id TEXT NOT NULL REFERENCES rpm_users(id) ON DELETE CASCADE,
        expires_at INTEGER NOT NULL))",
    R"(CREATE TABLE service_avatars (
        id TEXT PRIMARY KEY, rpm_user_id TEXT, body TEXT NOT NULL, created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL))",
    R"(CREATE TABLE avatars (
        id INTEGER PRIMARY KEY AUTOINCREMENT, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        rpm_avatar_id TEXT NOT NULL, gender TEXT NOT NULL, is_active INTEGER NOT NULL DEFAULT 0, name TEXT,
        created_at TEXT NOT NULL, updated_at TEXT NOT NULL, UNIQUE (user_id, rpm_avatar_id)))",
    R"(CREATE TABLE avatar_settings (
        avatar_id INTEGER PRIMARY KEY REFERENCES avatars(id) ON DELETE CASCADE,
        use_persona_profile INTEGER NOT NULL, use_dynamic_tone INTEGER NOT NULL,
        use_relationships INTEGER NOT NULL, use_memory INTEGER NOT NULL,
        use_topic_blocking INTEGER NOT NULL, use_auto_evaluation INTEGER NOT NULL))",
    R"(CREATE TABLE relationships (
        avatar_id INTEGER PRIMARY KEY REFERENCES avatars(id) ON DELETE CASCADE,
        closeness REAL NOT NULL, trust REAL NOT NULL, interaction_score REAL NOT NULL, stage TEXT NOT NULL,
        last_conflict_at TEXT, in_conflict INTEGER NOT NULL))",
    R"(CREATE TABLE tone_states (
        avatar_id INTEGER PRIMARY KEY REFERENCES avatars(id) ON DELETE CASCADE, warmth REAL NOT NULL))",
    R"(CREATE TABLE memories (
        avatar_id INTEGER NOT NULL REFERENCES avatars(id) ON DELETE CASCADE, key TEXT NOT NULL,
        value TEXT NOT NULL, updated_at TEXT NOT NULL, PRIMARY KEY (avatar_id, key)))",
    R"(CREATE TABLE persona_templates (
        id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        persona TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL))",
    R"(CREATE TABLE persona_profiles (
        id TEXT PRIMARY KEY, avatar_id INTEGER NOT NULL UNIQUE REFERENCES avatars(id) ON DELETE CASCADE,
        is_custom INTEGER NOT NULL, preset_key TEXT,
        template_id TEXT REFERENCES persona_templates(id) ON DELETE SET NULL,
        persona TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL))",
    R"(CREATE TABLE topics (
        id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        name TEXT NOT NULL, folder_id TEXT, rpm_avatar_id TEXT, created_at TEXT NOT NULL))",
    R"(CREATE TABLE messages (
        id INTEGER PRIMARY KEY AUTOINCREMENT, topic_id TEXT NOT NULL REFERENCES topics(id) ON DELETE CASCADE,
        sender TEXT NOT NULL, message TEXT NOT NULL, parent_id INTEGER, emotion_hint TEXT,
        created_at TEXT NOT NULL))",
    "CREATE INDEX topics_by_user ON topics (user_id, created_at)",
    "CREATE INDEX messages_by_topic ON messages (topic_id, id)",
    "CREATE INDEX access_tokens_by_session ON access_tokens (session_id)",
    "CREATE INDEX persona_profiles_by_template ON persona_profiles (template_id)",
};
} // namespace

Database::Database(const QString &filePath, std::chrono::milliseconds busyTimeout)
    : m_connectionName(QStringLiteral("murrowvane-server-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
    // Registers a new connection under this instance's own name.
    m_database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_database.setDatabaseName(filePath);
    if (!m_database.open()) {
        const QString text = m_database.lastError().text();
        // The handle is dropped before removeDatabase so no copy of the connection is still alive
        // when it is unregistered; the error text is taken first because it would go with the
        // handle.
        m_database = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw DatabaseError(QStringLiteral("Cannot open the database %1: %2").arg(filePath, text));
    }
    // SQLite sets foreign keys per connection, and the schema's ON DELETE CASCADE and SET NULL
    // clauses act only while they are on.
    run(QStringLiteral("PRAGMA foreign_keys = ON"));
    run(QStringLiteral("PRAGMA journal_mode = WAL"));
    // With WAL this keeps the file consistent; a power cut may lose only the
    // last moments.
    run(QStringLiteral("PRAGMA synchronous = NORMAL"));
    run(QStringLiteral("PRAGMA busy_timeout = %1").arg(busyTimeout.count()));
    migrate();
}

Database::~Database()
{
    m_database.close();
    // The same order as on open failure: the handle is released before the name is removed.
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

// Writes work from this const method because QSqlDatabase is a handle to the connection, not the
// connection itself.
QSqlQuery Database::run(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query(m_database);
    if (!query.prepare(sql))
        throwError(QStringLiteral("Cannot prepare a statement"), query.lastError());
    // Binding is positional, so values must have one entry per ? in the order they appear.
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throwError(QStringLiteral("A statement failed"), query.lastError());
    // The query is returned before its first row; callers call next() before reading values.
    return query;
}

void Database::transaction(const std::function<void()> &work) const
{
    // IMMEDIATE takes the write lock at the start, so a busy file fails here, before any work has
    // run.
    run(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        work();
    } catch (...) {
        // The original exception is rethrown after the rollback; if ROLLBACK itself throws, its
        // error replaces the original.
        run(QStringLiteral("ROLLBACK"));
        throw;
    }
    run(QStringLiteral("COMMIT"));
}

void Database::migrate() const
{
    QSqlQuery version = run(QStringLiteral("PRAGMA user_version"));
    // A new, empty file reads 0.
    const int current = version.next() ? version.value(0).toInt() : 0;
    if (current >= 1)
        return;
    // All tables and indexes are created, or none are.
    transaction([&] {
        for (const char *statement : schema)
            run(QString::fromUtf8(statement));
        // Set inside the same transaction, so a failed migration leaves 0 and is tried again on
        // the next open.
        run(QStringLiteral("PRAGMA user_version = 1"));
    });
}
