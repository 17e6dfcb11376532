#pragma once

#include "platform/AppError.h"

// Why a model or animation file gave no result. The description names the
// file's problem in words a log line can show.
class GltfLoadError : public AppError
{
public:
    enum class Kind {
        unreadable, // missing, not a file, or the read failed
        invalid,    // not glTF, or glTF whose content contradicts itself
        unsupported, // glTF that requires an extension this loader does not read
        noScene,    // valid, but without a scene to show
        timedOut,   // the loader did not finish in time; its late result is dropped
    };

    GltfLoadError(Kind kind, const QString &detail);

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};
