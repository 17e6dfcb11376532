#pragma once

#include <QEventLoop>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>

using namespace std::chrono_literals;

// Runs the event loop until condition() holds or the time is up; returns
// whether it holds. The default time only bounds a failing wait: it is long
// enough for a window to draw a few frames with software OpenGL on a
// machine whose every core is busy.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 20s);

// How long a test waits for a model that it needs but whose loading it does
// not test: the program's own few seconds are for one desktop, not for
// suites running side by side on a busy machine.
constexpr double modelLoadWaitSeconds = 120.0;

// Runs the event loop for the given time.
void processEventsFor(std::chrono::milliseconds duration);

// Runs a coroutine to its end in a nested event loop; returns its value or
// rethrows its error.
// (QCoro::waitFor never returns when the task throws, hence our own loop.)
template<typename T>
T awaitTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    auto run = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                value = true;
            } else {
                value = co_await std::move(task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = run();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

// The private folder this test process uses as its home (settings, data).
QString testHomePath();

// Turns one folder's debug-level log lines on while it lives ("Stage"); they
// are off by default.
class DebugLogLines
{
public:
    explicit DebugLogLines(const char *folder);
    ~DebugLogLines();
    DebugLogLines(const DebugLogLines &) = delete;
    DebugLogLines &operator=(const DebugLogLines &) = delete;
};

// Readable QString values in GoogleTest messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
