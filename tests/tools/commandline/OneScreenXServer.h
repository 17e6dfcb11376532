#pragma once

#include "support/HelperProcess.h"

#include <QString>

// An X server (Xvfb) of the test's own with a single screen, 0, on a display
// number it picks itself. Ended when it goes, or with the test process.
class OneScreenXServer
{
public:
    OneScreenXServer();
    ~OneScreenXServer();
    OneScreenXServer(const OneScreenXServer &) = delete;
    OneScreenXServer &operator=(const OneScreenXServer &) = delete;

    // ":N" once the server takes connections; empty (and why in error()) when
    // it did not start.
    QString display() const { return m_display; }
    QString error() const { return m_error; }

private:
    HelperProcess m_process;
    QString m_display;
    QString m_error;
};
