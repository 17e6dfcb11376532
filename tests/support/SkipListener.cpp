/*
 * Makes each skipped test visible and can turn skips into a failed run. A skip's reason comes from
 * its last skipped part. The skip is kept in m_skips and appended as one line to the file named by
 * MURROWVANE_SKIP_LOG. At the end, exitStatus returns 1 when no test ran, or when skips happened
 * under MURROWVANE_FAIL_ON_SKIP=1.
 */
#include "SkipListener.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {
QString skipLogPath()
{
    return qEnvironmentVariable("MURROWVANE_SKIP_LOG");
}

bool skipsFail()
{
    return qEnvironmentVariable("MURROWVANE_FAIL_ON_SKIP") == QLatin1String("1");
}
} // namespace

SkipListener::SkipListener(QString program)
    : m_program(QFileInfo(program).fileName())
{
}

void SkipListener::OnTestProgramStart(const ::testing::UnitTest &)
{
    // An empty line writes nothing, but opening the log for appending creates the file.
    record(QString()); // the run has tests, with or without skips
}

void SkipListener::OnTestEnd(const ::testing::TestInfo &info)
{
    const ::testing::TestResult &result = *info.result();
    if (!result.Skipped())
        return;
    QString why;
    for (int i = 0; i < result.total_part_count(); ++i) {
        const ::testing::TestPartResult &part = result.GetTestPartResult(i);
        // When several parts skip, the last message wins. With none, the line says no reason was
        // given.
        if (part.skipped())
            why = QString::fromUtf8(part.message());
    }
    // simplified folds a reason of several lines onto the one log line.
    const QString line = QStringLiteral("%1 %2.%3: %4")
                             .arg(m_program, QString::fromUtf8(info.test_suite_name()), QString::fromUtf8(info.name()),
                                  why.isEmpty() ? QStringLiteral("(no reason given)") : why.simplified());
    m_skips.append(line);
    record(line);
}

int SkipListener::exitStatus(int status) const
{
    // A filter that matches no test would pass silently.
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fprintf(stderr, "%s ran no test\n", qPrintable(m_program));
        return 1;
    }
    // With no skips, or without the CI setting, RUN_ALL_TESTS's own status stands.
    if (m_skips.isEmpty() || !skipsFail())
        return status;
    std::fprintf(stderr, "%lld skipped tests fail this run (MURROWVANE_FAIL_ON_SKIP=1):\n", qlonglong(m_skips.size()));
    for (const QString &skip : m_skips)
        std::fprintf(stderr, "  %s\n", qPrintable(skip));
    return 1;
}

void SkipListener::record(const QString &line) const
{
    const QString path = skipLogPath();
    if (path.isEmpty())
        return;
    QFile log(path);
    // A log that cannot be opened is ignored and costs no test.
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // One write per line: programs that run side by side append whole lines.
    if (!line.isEmpty())
        log.write((line + u'\n').toUtf8());
}
