#pragma once

#include <QString>

#include <atomic>
#include <thread>

// A display in front of a real X server (another display, on this machine)
// that acts as an X server does when its last client leaves, only for
// longer: it resets, and takes no connection meanwhile; here the reset lasts
// for good. A program that connects, leaves and connects again finds it
// gone; one that holds a connection while it makes the next is served.
class ResettingXServer
{
public:
    // In front of `display` (":N").
    explicit ResettingXServer(const QString &display);
    ~ResettingXServer();
    ResettingXServer(const ResettingXServer &) = delete;
    ResettingXServer &operator=(const ResettingXServer &) = delete;

    // ":M" once it takes connections; empty (and why in error()) when it
    // could not listen.
    QString display() const { return m_display; }
    QString error() const { return m_error; }
    // Whether it has reset: a client came, and the last one left.
    bool hasReset() const { return m_reset; }

private:
    void serve(int listener, int wake);

    QString m_display;
    QString m_error;
    QString m_socketPath;
    QString m_serverPath;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_reset = false;
    std::thread m_thread;
};
