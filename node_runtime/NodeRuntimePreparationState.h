/*
 * A value describing one step of a preparation: its kind, its display text and, for some kinds, a
 * runtime. Both constructors are private, so states are made only through the static factories,
 * and each kind comes with the text and runtime its factory sets.
 */
#pragma once

#include "NodeRuntime.h"

#include <QString>
#include <QUrl>

#include <optional>

// One progress report of a runtime preparation, with its display text.
class NodeRuntimePreparationState
{
public:
    enum class Kind {
        systemNodeFound,
        systemNodeRejected,
        systemNodeAccepted,
        bundledNodeFound,
        downloading,
        downloadFinished,
        bundledReady,
        checkingSystemNode,
        systemNodeNotFound,
        checkingBundledNode,
        bundledNodeNotFound,
        extracting,
    };

    static NodeRuntimePreparationState systemNodeFound(const QString &path, const QString &version);
    static NodeRuntimePreparationState systemNodeRejected(const QString &found, const QString &required);
    static NodeRuntimePreparationState systemNodeAccepted(const NodeRuntime &runtime);
    static NodeRuntimePreparationState bundledNodeFound(const NodeRuntime &runtime);
    static NodeRuntimePreparationState downloading(const QUrl &url);
    static NodeRuntimePreparationState downloadFinished(const QString &archivePath);
    static NodeRuntimePreparationState bundledReady(const NodeRuntime &runtime);
    static NodeRuntimePreparationState checkingSystemNode();
    static NodeRuntimePreparationState systemNodeNotFound();
    static NodeRuntimePreparationState checkingBundledNode();
    static NodeRuntimePreparationState bundledNodeNotFound();
    static NodeRuntimePreparationState extracting();

    Kind kind() const { return m_kind; }
    // The display text.
    const QString &description() const { return m_description; }
    // The runtime the state carries (systemNodeAccepted, bundledNodeFound, bundledReady).
    std::optional<NodeRuntime> runtime() const;
    // The runtime a preparation produced: only its two final states carry one here.
    std::optional<NodeRuntime> finalRuntime() const;

    // The defaulted comparison checks all four fields, so states are equal only when kind, text,
    // the carried flag and the stored runtime all agree; it is usable only if NodeRuntime itself
    // can be compared with ==.
    bool operator==(const NodeRuntimePreparationState &other) const = default;

private:
    NodeRuntimePreparationState(Kind kind, QString description);
    NodeRuntimePreparationState(Kind kind, QString description, NodeRuntime runtime);

    Kind m_kind;
    QString m_description;
    // Tells a real runtime apart from the default m_runtime that states without one still hold.
    bool m_carriesRuntime = false;
    NodeRuntime m_runtime;
};
