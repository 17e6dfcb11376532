#pragma once

#include <QString>

// A usable Node.js executable.
struct NodeRuntime
{
    enum class Kind {
        system,  // found through the search path or the user's login shell
        bundled, // the application's private copy
    };

    QString path;    // the "node" executable as found or installed (links not resolved)
    QString version; // what it printed for "-v", trimmed
    Kind kind = Kind::system;

    bool operator==(const NodeRuntime &) const = default;
};
