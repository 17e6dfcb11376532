#pragma once

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Makes skipped tests visible: CTest counts a program whose tests skip as
// passed, so a machine without a sound server would pass every microphone
// test silently. Each skip is appended, as "<program> <Suite.Test>: <why>",
// to the file that MURROWVANE_SKIP_LOG names (scripts/test-env counts and
// lists them after the run; the file exists once any test program ran).
// Under CI (MURROWVANE_FAIL_ON_SKIP=1) a program that skipped a test fails.
class SkipListener : public ::testing::EmptyTestEventListener
{
public:
    explicit SkipListener(QString program);

    void OnTestProgramStart(const ::testing::UnitTest &unitTest) override;
    void OnTestEnd(const ::testing::TestInfo &info) override;

    const QStringList &skips() const { return m_skips; }
    // The program's exit status: RUN_ALL_TESTS's, or 1 when no test ran or
    // skips fail the run.
    int exitStatus(int status) const;

private:
    void record(const QString &line) const;

    QString m_program;
    QStringList m_skips;
};
