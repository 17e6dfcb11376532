/*
 * Keeps the runtime tester's state for QML and drives the shared runtime manager from it.
 * prepareRuntime and executeScript reset the state they own, then spawn a coroutine and return at
 * once. Each coroutine writes its results back through update, which emits the matching change
 * signal only when a value really changes. Each coroutine holds its own reference to the manager
 * and a QPointer to the model. After every await it stops if the model has gone, so a closed tool
 * never receives late results.
 */
#include "NodeManagerTestViewModel.h"

#include "core/Environment.h"
#include "node_runtime/ErrorText.h"
#include "platform/AppIdentity.h"
#include "platform/Tasks.h"

#include <QFileInfo>
#include <QPointer>


// Delegates to the configured constructor, so any throw from the environment readers in
// configuration() happens before QObject is set up.
NodeManagerTestViewModel::NodeManagerTestViewModel(QObject *parent)
    : NodeManagerTestViewModel(configuration(), parent)
{
}

NodeManagerTestViewModel::NodeManagerTestViewModel(NodeRuntimeManager::Config config, QObject *parent)
    : QObject(parent)
    , m_nodeManager(NodeRuntimeManager::create(std::move(config)))
{
}

NodeManagerTestViewModel::~NodeManagerTestViewModel() = default;

// Every field comes from Environment or AppIdentity at call time, so two calls can differ if the
// environment changes between them.
NodeRuntimeManager::Config NodeManagerTestViewModel::configuration()
{
    NodeRuntimeManager::Config config;
    config.appName = QStringLiteral("murrowvane");
    config.minimumNodeVersion = Environment::nodeMinVersion();
    config.arm64TarballURL = Environment::nodeArm64TarballURL();
    config.x86_64TarballURL = Environment::nodeX86_64TarballURL();
    config.arm64TarballSHA256 = Environment::nodeArm64TarballSHA256();
    config.x86_64TarballSHA256 = Environment::nodeX86_64TarballSHA256();
    config.subsystem = AppIdentity::applicationId();
    return config;
}

// Quotes are not honoured: "a  \"b c\"" gives three pieces, a, "b and c", because the run of two
// spaces yields an empty piece that is dropped.
QStringList NodeManagerTestViewModel::splitArguments(const QString &line)
{
    return line.split(u' ', Qt::SkipEmptyParts);
}

// The single path by which the model's properties change. An equal value is ignored, so setting
// the same script path twice emits nothing, and QML bindings are not re-evaluated.
template<typename T>
void NodeManagerTestViewModel::update(T &member, const T &value, void (NodeManagerTestViewModel::*changed)())
{
    if (member == value)
        return;
    member = value;
    Q_EMIT(this->*changed)();
}

// Each StatusMessage is wrapped as a gadget QVariant, so QML reads its id and text properties.
QVariantList NodeManagerTestViewModel::statusMessageValues() const
{
    QVariantList values;
    for (const StatusMessage &message : m_statusMessages)
        values.append(QVariant::fromValue(message));
    return values;
}

// A missing runtime becomes an invalid QVariant, which QML sees as null. Any kind other than
// bundled is labelled "System".
QVariant NodeManagerTestViewModel::runtimeValue() const
{
    if (!m_runtime)
        return {};
    return QVariantMap{{QStringLiteral("path"), m_runtime->path},
                       {QStringLiteral("version"), m_runtime->version},
                       {QStringLiteral("kind"), m_runtime->kind == NodeRuntime::Kind::bundled ? QStringLiteral("Bundled")
                                                                                                : QStringLiteral("System")}};
}

QVariant NodeManagerTestViewModel::scriptExitCodeValue() const
{
    // Widened to qint64 so QML receives a plain integer; no run, or a run still going, gives null.
    return m_scriptExitCode ? QVariant(qint64(*m_scriptExitCode)) : QVariant();
}

void NodeManagerTestViewModel::setScriptPath(const QString &path)
{
    update(m_scriptPath, path, &NodeManagerTestViewModel::scriptPathChanged);
}

void NodeManagerTestViewModel::setScriptArguments(const QString &arguments)
{
    update(m_scriptArguments, arguments, &NodeManagerTestViewModel::scriptArgumentsChanged);
}

void NodeManagerTestViewModel::appendStatus(const QString &text)
{
    // Each line gets a new UUID, so QML delegates keyed on id stay distinct even for repeated
    // text.
    m_statusMessages.append(StatusMessage{QUuid::createUuid(), text});
    Q_EMIT statusMessagesChanged();
}

void NodeManagerTestViewModel::chooseScript(const QUrl &file)
{
    // An empty URL clears the path; a URL that is not a local file also yields an empty path
    // through toLocalFile.
    setScriptPath(file.isEmpty() ? QString() : file.toLocalFile());
}

void NodeManagerTestViewModel::prepareRuntime()
{
    update(m_isPreparing, true, &NodeManagerTestViewModel::isPreparingChanged);
    // The log is cleared only when it has lines, which avoids a change signal for an already empty
    // log.
    if (!m_statusMessages.isEmpty()) {
        m_statusMessages.clear();
        Q_EMIT statusMessagesChanged();
    }
    // The old runtime is dropped first, so the view shows none until this preparation produces
    // one.
    update(m_runtime, std::optional<NodeRuntime>(), &NodeManagerTestViewModel::runtimeChanged);
    spawn(runPreparation(), QStringLiteral("NodeManagerTestViewModel"));
}

QCoro::Task<> NodeManagerTestViewModel::runPreparation()
{
    // The model may go while the manager works: each step checks it is there.
    const QPointer<NodeManagerTestViewModel> self(this);
    // A copy of the shared pointer keeps the manager alive for the coroutine even if the model and
    // its member go away mid-await.
    const std::shared_ptr<NodeRuntimeManager> manager = m_nodeManager;
    try {
        NodeRuntimePreparationStream stream = manager->preparationStates();
        while (true) {
            // An empty optional means the stream has ended; each state is logged as it arrives.
            const std::optional<NodeRuntimePreparationState> state = co_await stream.next();
            if (!self)
                co_return;
            if (!state)
                break;
            appendStatus(state->description());
            // Only a state that carries a final runtime sets m_runtime; intermediate states only
            // add log lines.
            if (std::optional<NodeRuntime> runtime = state->finalRuntime())
                update(m_runtime, runtime, &NodeManagerTestViewModel::runtimeChanged);
        }
        // Reached only when the stream ended without a final runtime; the manager's own
        // preparation is then awaited for the result.
        if (!m_runtime) {
            // The stream leaves the manager's cache empty; its own preparation fills it.
            const NodeRuntime runtime = co_await manager->prepareRuntime();
            if (!self)
                co_return;
            update(m_runtime, std::optional(runtime), &NodeManagerTestViewModel::runtimeChanged);
        }
    } catch (...) {
        // The message is taken before the self check because it reads only the exception, not the
        // model.
        const QString failure = errorText(std::current_exception());
        if (!self)
            co_return;
        appendStatus(QStringLiteral("❌ Error: ") + failure);
    }
    // Reached on success and on a reported failure alike, so isPreparing always drops once the
    // model survived. The early co_returns skip it, but the model is already gone then.
    update(m_isPreparing, false, &NodeManagerTestViewModel::isPreparingChanged);
}

void NodeManagerTestViewModel::executeScript()
{
    // An empty path is reported in scriptError and nothing is started; isExecuting stays false.
    if (m_scriptPath.isEmpty()) {
        update(m_scriptError, QStringLiteral("Script path is empty"), &NodeManagerTestViewModel::scriptErrorChanged);
        return;
    }
    // Relative paths are taken from the working folder, as a file URL would be.
    const QString path = QFileInfo(m_scriptPath).absoluteFilePath();
    update(m_isExecuting, true, &NodeManagerTestViewModel::isExecutingChanged);
    // Output, error and exit code are cleared before the run, so the view never mixes results of
    // two runs.
    update(m_scriptOutput, QString(), &NodeManagerTestViewModel::scriptOutputChanged);
    update(m_scriptError, QString(), &NodeManagerTestViewModel::scriptErrorChanged);
    update(m_scriptExitCode, std::optional<std::int64_t>(), &NodeManagerTestViewModel::scriptExitCodeChanged);
    // The arguments are split now, so edits to the arguments field during the run do not affect
    // it.
    spawn(runScript(path, splitArguments(m_scriptArguments)), QStringLiteral("NodeManagerTestViewModel"));
}

QCoro::Task<> NodeManagerTestViewModel::runScript(QString path, QStringList arguments)
{
    const QPointer<NodeManagerTestViewModel> self(this);
    const std::shared_ptr<NodeRuntimeManager> manager = m_nodeManager;
    // The result or the failure text is kept outside the try block, so the model is checked once,
    // after the await, in both cases.
    std::optional<ProcessResult> result;
    QString failure;
    try {
        const ProcessResult finished = co_await manager->executeScript(path, arguments);
        result = finished;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (result) {
        // On completion stdout and stderr are shown as produced, and the exit code is whatever the
        // process returned.
        update(m_scriptOutput, result->stdout, &NodeManagerTestViewModel::scriptOutputChanged);
        update(m_scriptError, result->stderr, &NodeManagerTestViewModel::scriptErrorChanged);
        update(m_scriptExitCode, std::optional(result->exitCode), &NodeManagerTestViewModel::scriptExitCodeChanged);
    } else {
        update(m_scriptError, QStringLiteral("Error executing script: ") + failure,
               &NodeManagerTestViewModel::scriptErrorChanged);
        // A run that threw reports exit code -1, with the exception's text in scriptError;
        // scriptOutput stays empty from the earlier reset.
        update(m_scriptExitCode, std::optional<std::int64_t>(-1), &NodeManagerTestViewModel::scriptExitCodeChanged);
    }
    update(m_isExecuting, false, &NodeManagerTestViewModel::isExecutingChanged);
}
