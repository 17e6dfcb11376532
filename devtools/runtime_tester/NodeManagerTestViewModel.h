#pragma once

#include "StatusMessage.h"

#include "node_runtime/NodeRuntime.h"
#include "node_runtime/NodeRuntimeManager.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>

// The runtime tester's state: it prepares the Node.js runtime with the
// application's only runtime manager, turning every step into a line of a
// status log, keeps the runtime it produced, and runs a chosen script with
// space-separated arguments, keeping its output and exit status. A
// preparation and a run go on by themselves once started. Main thread only.
class NodeManagerTestViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The runtime tester's window makes its model")
    // StatusMessage values, oldest first.
    Q_PROPERTY(QVariantList statusMessages READ statusMessageValues NOTIFY statusMessagesChanged)
    Q_PROPERTY(bool isPreparing READ isPreparing NOTIFY isPreparingChanged)
    // {path, version, kind: "Bundled" | "System"}, or null.
    Q_PROPERTY(QVariant runtime READ runtimeValue NOTIFY runtimeChanged)
    Q_PROPERTY(QString scriptPath READ scriptPath WRITE setScriptPath NOTIFY scriptPathChanged)
    Q_PROPERTY(QString scriptArguments READ scriptArguments WRITE setScriptArguments NOTIFY scriptArgumentsChanged)
    Q_PROPERTY(QString scriptOutput READ scriptOutput NOTIFY scriptOutputChanged)
    Q_PROPERTY(QString scriptError READ scriptError NOTIFY scriptErrorChanged)
    // An integer, or null.
    Q_PROPERTY(QVariant scriptExitCode READ scriptExitCodeValue NOTIFY scriptExitCodeChanged)
    Q_PROPERTY(bool isExecuting READ isExecuting NOTIFY isExecutingChanged)

public:
    // The manager from the application's configuration; throws
    // EnvironmentError when an archive address is no URL.
    explicit NodeManagerTestViewModel(QObject *parent = nullptr);
    explicit NodeManagerTestViewModel(NodeRuntimeManager::Config config, QObject *parent = nullptr);
    ~NodeManagerTestViewModel() override;

    // The configuration the application's settings give: the private copy in
    // "murrowvane", the minimum version (18.0.0 unless configured), the two
    // archives with their digests and the application's log subsystem.
    static NodeRuntimeManager::Config configuration();
    // The arguments line split at spaces, empty pieces dropped.
    static QStringList splitArguments(const QString &line);

    const QList<StatusMessage> &statusMessages() const { return m_statusMessages; }
    bool isPreparing() const { return m_isPreparing; }
    const std::optional<NodeRuntime> &runtime() const { return m_runtime; }
    const QString &scriptPath() const { return m_scriptPath; }
    void setScriptPath(const QString &path);
    const QString &scriptArguments() const { return m_scriptArguments; }
    void setScriptArguments(const QString &arguments);
    const QString &scriptOutput() const { return m_scriptOutput; }
    const QString &scriptError() const { return m_scriptError; }
    const std::optional<std::int64_t> &scriptExitCode() const { return m_scriptExitCode; }
    bool isExecuting() const { return m_isExecuting; }
    const std::shared_ptr<NodeRuntimeManager> &nodeManager() const { return m_nodeManager; }

    // Starts a preparation and returns at once.
    Q_INVOKABLE void prepareRuntime();
    // The open panel's choice (an empty URL when it gave none).
    Q_INVOKABLE void chooseScript(const QUrl &file);
    // Starts a run of the script and returns at once.
    Q_INVOKABLE void executeScript();

Q_SIGNALS:
    void statusMessagesChanged();
    void isPreparingChanged();
    void runtimeChanged();
    void scriptPathChanged();
    void scriptArgumentsChanged();
    void scriptOutputChanged();
    void scriptErrorChanged();
    void scriptExitCodeChanged();
    void isExecutingChanged();

private:
    QVariantList statusMessageValues() const;
    QVariant runtimeValue() const;
    QVariant scriptExitCodeValue() const;
    template<typename T>
    void update(T &member, const T &value, void (NodeManagerTestViewModel::*changed)());
    void appendStatus(const QString &text);
    QCoro::Task<> runPreparation();
    QCoro::Task<> runScript(QString path, QStringList arguments);

    QList<StatusMessage> m_statusMessages;
    bool m_isPreparing = false;
    std::optional<NodeRuntime> m_runtime;
    QString m_scriptPath;
    QString m_scriptArguments;
    QString m_scriptOutput;
    QString m_scriptError;
    std::optional<std::int64_t> m_scriptExitCode;
    bool m_isExecuting = false;
    std::shared_ptr<NodeRuntimeManager> m_nodeManager;
};
