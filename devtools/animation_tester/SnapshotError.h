#pragma once

#include "platform/AppError.h"

// Why a silhouette could not be written; the description is what the
// export's alert shows.
class SnapshotError : public AppError
{
public:
    enum class Kind { encodingFailed, pdfCreationFailed, svgCreationFailed };

    explicit SnapshotError(Kind kind);
    Kind kind() const { return m_kind; }

    bool operator==(const SnapshotError &other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};
