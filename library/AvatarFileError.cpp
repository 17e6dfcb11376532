/*
 * Keeps the out-of-space flag alongside the message.
 */
#include "AvatarFileError.h"

AvatarFileError::AvatarFileError(const QString &description, bool isOutOfSpace)
    : AppError(description)
    , m_isOutOfSpace(isOutOfSpace)
{
}
