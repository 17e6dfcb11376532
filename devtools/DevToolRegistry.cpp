#include "DevToolRegistry.h"

const QList<DevToolRegistry::Entry> &DevToolRegistry::tools()
{
    // One line per tool: {name, summary, &<Tool>WindowController::make}.
    static const QList<Entry> table = {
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
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

std::unique_ptr<DevTool> DevToolRegistry::make(const QString &name, const DevToolContext &context)
{
    const Entry *entry = find(name);
    return entry ? entry->make(context) : nullptr;
}
