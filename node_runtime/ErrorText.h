#pragma once

#include <QString>

#include <exception>

// An error as a line of text: an AppError's description, else what() says.
QString errorText(const std::exception_ptr &error);
