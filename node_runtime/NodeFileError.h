#pragma once

#include "platform/AppError.h"

#include <QString>

// A file-system step of the runtime's installation that failed (making a
// folder, saving the download, replacing or copying the executable, setting
// its permissions).
class NodeFileError : public AppError
{
public:
    explicit NodeFileError(const QString &description);
};
