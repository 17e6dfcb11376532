#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

// Awaits a backend call whose failure the caller only notes, never reads:
// its value, or nothing when it threw.
template<typename T>
QCoro::Task<std::optional<T>> attempt(QCoro::Task<T> task)
{
    try {
        T value = co_await std::move(task);
        co_return value;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

// The same for a call without a value: whether it succeeded.
inline QCoro::Task<bool> attempt(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
        co_return true;
    } catch (const std::exception &) {
        co_return false;
    }
}
