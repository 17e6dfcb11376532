#pragma once

#include "platform/AppError.h"

// Writing an avatar file or the library file failed.
class AvatarFileError : public AppError
{
public:
    AvatarFileError(const QString &description, bool isOutOfSpace);

    // The volume had no room for the file.
    bool isOutOfSpace() const { return m_isOutOfSpace; }

private:
    bool m_isOutOfSpace;
};
