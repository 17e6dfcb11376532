/*
 * Holds the fixed table of developer tools, each entry a name, a help summary and a factory, and
 * looks tools up by exact name. The table is a function-local static built once on first use. The
 * references returned by tools() and the pointers returned by find() therefore stay valid for the
 * rest of the program.
 */
#include "DevToolRegistry.h"

#include "animation_tester/AnimationTesterWindowController.h"
#include "dual_animation_tester/DualAnimationTesterWindowController.h"
#include "emotion_editor/FacialAnimationEditorWindowController.h"
#include "lipsync_tester/LipSyncTesterWindowController.h"
#include "runtime_tester/NodeManagerTestWindowController.h"
#include "symbol_picker/IconPickerWindowController.h"

const QList<DevToolRegistry::Entry> &DevToolRegistry::tools()
{
    // One line per tool: {name, summary, &<Tool>WindowController::make}.
    static const QList<Entry> table = {
        {QStringLiteral("animation-tester"),
         QStringLiteral("Plays body animations on an avatar: scrubbing, auto-play, silhouette export"),
         &AnimationTesterWindowController::make},
        {QStringLiteral("dual-animation-tester"),
         QStringLiteral("Plays one animation group on two avatars side by side"),
         &DualAnimationTesterWindowController::make},
        {QStringLiteral("runtime-tester"), QStringLiteral("Prepares the Node.js runtime and runs a script with it"),
         &NodeManagerTestWindowController::make},
        {QStringLiteral("emotion-editor"),
         QStringLiteral("Composes a facial emotion on a live avatar face and copies it as catalogue JSON"),
         &FacialAnimationEditorWindowController::make},
        {QStringLiteral("symbol-picker"), QStringLiteral("Browses and searches the icon set; copies a symbol's name"),
         &IconPickerWindowController::make},
        {QStringLiteral("lipsync-tester"),
         QStringLiteral("Moves an avatar's mouth with the microphone or with synthesized speech"),
         &LipSyncTesterWindowController::make},
    };
    return table;
}

QStringList DevToolRegistry::names()
{
    QStringList names;
    for (const Entry &entry : tools())
        names << entry.name;
    return names;
}

const DevToolRegistry::Entry *DevToolRegistry::find(const QString &name)
{
    for (const Entry &entry : tools()) {
        // An exact, case-sensitive match: "Animation-Tester" finds nothing.
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

std::unique_ptr<DevTool> DevToolRegistry::make(const QString &name, const DevToolContext &context)
{
    const Entry *entry = find(name);
    // An unknown name yields nullptr without calling any factory; a known one returns whatever
    // that tool's make gives back.
    return entry ? entry->make(context) : nullptr;
}
