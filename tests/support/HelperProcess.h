#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A program that a test runs beside itself and that would not end by
// itself (a sound server, a window manager). It ends with the test process
// however that ends, a crash included: a shell between the two is signalled
// when the test process dies, ends the program, then removes the folder
// the program works in.
//
// The signal comes when the thread that started it ends: start it on the
// main thread.
class HelperProcess
{
public:
    HelperProcess();
    ~HelperProcess();
    HelperProcess(const HelperProcess &) = delete;
    HelperProcess &operator=(const HelperProcess &) = delete;

    // Starts `program`; `folder`, when given, is removed once the program
    // has ended, whyever it ended. False, with the reason in error(), when
    // it does not start.
    bool start(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
               const QString &folder = QString());
    // Ends the program and waits until it is gone, with its folder.
    bool stop();
    bool isRunning() const { return m_shell.state() != QProcess::NotRunning; }

    // What the program has written (standard output and error) since the
    // last call.
    QString readOutput();
    QString error() const { return m_error; }
    // The shell between the test and the program.
    qint64 processId() const { return m_shell.processId(); }
    // The program itself, once the shell has started it (else 0).
    qint64 programId() const;

private:
    QProcess m_shell;
    QString m_error;
};
