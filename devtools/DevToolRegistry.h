#pragma once

#include "DevTool.h"
#include "DevToolContext.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// The developer tools by name, as `--tool NAME` opens them. Each tool lives
// in its own subfolder and adds one line to the table in DevToolRegistry.cpp.
class DevToolRegistry
{
public:
    struct Entry
    {
        QString name;    // lower case with dashes: "animation-tester"
        QString summary; // one line for --help
        std::function<std::unique_ptr<DevTool>(const DevToolContext &)> make;
    };

    // In the order of --help.
    static const QList<Entry> &tools();
    static QStringList names();
    // Nothing for a name no tool has.
    static const Entry *find(const QString &name);
    // The tool's window controller, its window made but not shown; nothing
    // for an unknown name.
    static std::unique_ptr<DevTool> make(const QString &name, const DevToolContext &context);
};
