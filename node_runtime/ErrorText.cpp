/*
 * Turns a captured exception into one line of text, taking an AppError's description before
 * what(); a null pointer gives empty text.
 */
#include "ErrorText.h"

#include "platform/AppError.h"

QString errorText(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const AppError &appError) {
        return appError.description();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
