#pragma once

#include "support/HelperProcess.h"

#include <QString>

// A window manager (openbox) on the test's display, so that windows are
// decorated, activated and given the keyboard as on a desktop. Ended when
// it goes, or with the test process.
class TestWindowManager
{
public:
    TestWindowManager();
    ~TestWindowManager();
    TestWindowManager(const TestWindowManager &) = delete;
    TestWindowManager &operator=(const TestWindowManager &) = delete;

    // Whether it manages the display's windows; else why not in error().
    bool isManaging() const { return m_managing; }
    QString error() const { return m_error; }

private:
    HelperProcess m_process;
    bool m_managing = false;
    QString m_error;
};
