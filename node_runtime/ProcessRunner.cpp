/*
 * Runs one child process to its end and returns its decoded output and exit status. It throws
 * ProcessError when the child cannot start or outlives the optional time limit. runProcess starts
 * the QProcess, then awaits ProcessWatch, which resumes it once the process is no longer running
 * or its single-shot timer fires. Watch and process both live in the coroutine frame, so their
 * connections and any pending resume end with it.
 */
#include "ProcessRunner.h"

#include "ProcessError.h"

#include <QMetaObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringDecoder>
#include <QTimer>

#include <coroutine>

namespace {
QString decodedOrEmpty(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // Invalid UTF-8 anywhere empties the whole stream rather than leaving replacement characters
    // in it.
    return decoder.hasError() ? QString() : text;
}

// Watches a started process until it has stopped (it ended, or it never
// started) or the time is up. The waiting coroutine resumes from the event
// loop, after QProcess has finished reporting the end.
class ProcessWatch
{
public:
    struct Stop
    {
        ProcessWatch *watch;
        bool await_ready() const noexcept { return watch->hasStopped(); }
        void await_suspend(std::coroutine_handle<> waiter) { watch->wakeOnStop(waiter); }
        // Checked again here: if the timer fired but the process stopped before the queued resume
        // ran, the run counts as finished, not timed out.
        bool await_resume() const noexcept { return watch->hasStopped(); } // false: the time is up
    };

    ProcessWatch(QProcess &process, std::optional<std::chrono::milliseconds> limit)
        : m_process(process)
        , m_limit(limit)
    {
        m_timer.setSingleShot(true);
    }

    Stop stopped() { return Stop{this}; }

private:
    bool hasStopped() const { return m_process.state() == QProcess::NotRunning; }

    void wakeOnStop(std::coroutine_handle<> waiter)
    {
        m_waiter = waiter;
        QObject::connect(&m_process, &QProcess::stateChanged, &m_timer, [this](QProcess::ProcessState state) {
            if (state == QProcess::NotRunning)
                wake();
        });
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { wake(); });
        if (m_limit)
            m_timer.start(*m_limit);
    }

    void wake()
    {
        // The stop and the timeout can both call this; the first call takes the handle, so the
        // coroutine resumes only once.
        if (!m_waiter)
            return;
        m_timer.stop();
        // With the timer as the queued call's context, the resume is dropped if the watch is
        // destroyed before the event loop reaches it.
        QMetaObject::invokeMethod(&m_timer, [waiter = std::exchange(m_waiter, nullptr)] { waiter.resume(); },
                                  Qt::QueuedConnection);
    }

    QProcess &m_process;
    std::optional<std::chrono::milliseconds> m_limit;
    QTimer m_timer; // also the context of the connections: they end with it
    std::coroutine_handle<> m_waiter;
};
} // namespace

QCoro::Task<ProcessResult> runProcess(QString program, QStringList arguments, ProcessOptions options)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (options.workingDirectory)
        process.setWorkingDirectory(*options.workingDirectory);
    // The child gets an environment of its own only when extra variables are given: the system one
    // with these entries added or replaced. Otherwise it inherits the application's environment.
    if (!options.environment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto entry = options.environment.cbegin(); entry != options.environment.cend(); ++entry)
            environment.insert(entry.key(), entry.value());
        process.setProcessEnvironment(environment);
    }

    process.start();
    // The child sees the end of its input at once, so a child that reads stdin does not wait for
    // it.
    process.closeWriteChannel();
    ProcessWatch watch(process, options.timeout);
    ProcessWatch::Stop stop = watch.stopped();
    const bool stopped = co_await stop;
    // Reaching here means the timer fired, which happens only when options.timeout is set, so it
    // holds a value below.
    if (!stopped) {
        process.kill();
        process.waitForFinished(1000);
        throw ProcessError::timedOut(program, *options.timeout);
    }
    // A program that never started also ends NotRunning, so the wait returns and the start failure
    // is reported here instead of a result.
    if (process.error() == QProcess::FailedToStart)
        throw ProcessError::failedToStart(program, process.errorString());

    ProcessResult result;
    result.stdout = decodedOrEmpty(process.readAllStandardOutput());
    result.stderr = decodedOrEmpty(process.readAllStandardError());
    result.exitCode = process.exitCode();
    co_return result;
}
