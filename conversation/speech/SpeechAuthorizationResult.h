/*
 * Holds the outcome of a permission request as an optional error, where no error means success;
 * the private constructor leaves the two factories as the only way to make one.
 */
#pragma once

#include "SpeechAuthorizationError.h"

#include <optional>

// The outcome of a permission request: success, or one error.
class SpeechAuthorizationResult
{
public:
    static SpeechAuthorizationResult success() { return SpeechAuthorizationResult(std::nullopt); }
    static SpeechAuthorizationResult failure(SpeechAuthorizationError error) { return SpeechAuthorizationResult(error); }

    bool isSuccess() const { return !m_error; }
    std::optional<SpeechAuthorizationError> error() const { return m_error; }

    // The defaulted equality compares the optional error, so two failures are equal only when they
    // carry the same error.
    bool operator==(const SpeechAuthorizationResult &) const = default;

private:
    explicit SpeechAuthorizationResult(std::optional<SpeechAuthorizationError> error)
        : m_error(error)
    {
    }

    std::optional<SpeechAuthorizationError> m_error;
};
