#include "HelperProcess.h"

#include <QFile>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
// $1: the folder to remove afterwards (may be empty); then the program and
// its arguments. A TERM, from stop() or for the death of the test process,
// is passed on to the program, and a CONT with it, so that a program the
// test has stopped ends too; the shell ends once the program has.
const char *const shellScript = R"(folder=$1
shift
program=
ending=
end() { kill -TERM "$program" 2>/dev/null; kill -CONT "$program" 2>/dev/null; }
trap 'ending=1; [ -z "$program" ] || end' TERM
"$@" &
program=$!
[ -z "$ending" ] || end
status=0
while kill -0 "$program" 2>/dev/null; do
    wait "$program"
    status=$?
done
[ -z "$folder" ] || rm -rf -- "$folder"
exit "$status"
)";
} // namespace

HelperProcess::HelperProcess()
{
    m_shell.setProcessChannelMode(QProcess::MergedChannels);
    const pid_t testProcess = ::getpid();
    m_shell.setChildProcessModifier([testProcess] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The test process died before the signal was asked for.
        if (::getppid() != testProcess)
            ::_exit(1);
    });
}

HelperProcess::~HelperProcess()
{
    stop();
}

bool HelperProcess::start(const QString &program, const QStringList &arguments,
                          const QProcessEnvironment &environment, const QString &folder)
{
    m_error.clear();
    m_shell.setProcessEnvironment(environment);
    m_shell.start(QStringLiteral("/bin/sh"),
                  QStringList{QStringLiteral("-c"), QString::fromLatin1(shellScript), QStringLiteral("sh"), folder, program}
                      + arguments);
    if (!m_shell.waitForStarted()) {
        m_error = program + QStringLiteral(" did not start: ") + m_shell.errorString();
        return false;
    }
    return true;
}

bool HelperProcess::stop()
{
    if (!isRunning())
        return true;
    m_shell.terminate();
    return m_shell.waitForFinished(20000);
}

qint64 HelperProcess::programId() const
{
    const qint64 shell = m_shell.processId();
    if (shell <= 0)
        return 0;
    // The shell's one child.
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(shell));
    if (!children.open(QIODevice::ReadOnly))
        return 0;
    return children.readAll().trimmed().split(' ').value(0).toLongLong();
}

QString HelperProcess::readOutput()
{
    return QString::fromLocal8Bit(m_shell.readAll());
}
