/*
 * now() calls the installed test source when one is set and otherwise reads steady_clock in
 * seconds; ManualMediaClock installs a lambda reading its own m_now and clears it on destruction,
 * restoring the real clock.
 */
#include "MediaClock.h"

#include <chrono>

namespace {
std::function<double()> &source()
{
    static std::function<double()> current;
    return current;
}
} // namespace

double MediaClock::now()
{
    if (const auto &override = source())
        return override();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void MediaClock::setSourceForTesting(std::function<double()> source_)
{
    source() = std::move(source_);
}

ManualMediaClock::ManualMediaClock(double start)
    : m_now(start)
{
    MediaClock::setSourceForTesting([this] { return m_now; });
}

ManualMediaClock::~ManualMediaClock()
{
    MediaClock::setSourceForTesting({});
}
