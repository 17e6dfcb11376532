/*
 * Only passes the description on; the class adds no state.
 */
#include "NodeFileError.h"

NodeFileError::NodeFileError(const QString &description)
    : AppError(description)
{
}
