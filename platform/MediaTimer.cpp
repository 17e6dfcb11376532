/*
 * Backs MediaTimer with a shared MediaTimerEntry holding callback, context and schedule. The
 * global manualState, checked when an entry is scheduled, sends it either to a precise QTimer or
 * into the ManualMediaTimers entry list, ordered by due time then sequence number. fire is the one
 * path both modes run: it skips inactive entries or dead contexts, deactivates one-shots first and
 * calls a copy of the callback. advanceTo repeatedly fires the earliest due entry after moving the
 * clock to it.
 */
#include "MediaTimer.h"

#include "MediaClock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

// Repeating timers shorter than this would spin; it also keeps a manual
// advance from looping for ever on a zero interval.
static constexpr double minimumInterval = 0.001;

struct MediaTimerEntry
{
    std::function<void()> callback;
    QPointer<const QObject> context;
    double interval = 0.0;
    bool repeating = false;
    bool active = false;
    // Manual driving.
    double due = 0.0;
    // Tie-breaker for equal due times, taken from State::nextOrder so that earlier scheduling
    // fires first.
    std::uint64_t order = 0;
    // Real driving. The timer may be the one whose signal is running when
    // the entry dies, hence the deferred deletion.
    std::unique_ptr<QTimer, void (*)(QTimer *)> timer{nullptr, [](QTimer *timer) {
                                                          timer->stop();
                                                          timer->deleteLater();
                                                      }};
};

struct ManualMediaTimers::State
{
    ManualMediaClock *clock = nullptr;
    std::vector<std::shared_ptr<MediaTimerEntry>> entries;
    std::uint64_t nextOrder = 0;
};

namespace {
ManualMediaTimers::State *manualState = nullptr;

// Runs one firing; false when the entry had become inactive.
bool fire(const std::shared_ptr<MediaTimerEntry> &entry)
{
    if (!entry->active)
        return false;
    // A deleted context turns the QPointer null; the entry is deactivated instead of calling into
    // a dead object.
    if (!entry->context) {
        entry->active = false;
        if (entry->timer)
            entry->timer->stop();
        return false;
    }
    if (!entry->repeating) {
        entry->active = false;
        if (entry->timer)
            entry->timer->stop();
    }
    // A copy: the callback may restart or drop the entry.
    const auto callback = entry->callback;
    callback();
    return true;
}

void schedule(const std::shared_ptr<MediaTimerEntry> &entry, double seconds)
{
    if (manualState) {
        entry->due = MediaClock::now() + std::max(seconds, 0.0);
        entry->order = manualState->nextOrder++;
        // A rescheduled entry is already listed and is not added twice.
        if (std::find(manualState->entries.begin(), manualState->entries.end(), entry) == manualState->entries.end())
            manualState->entries.push_back(entry);
        return;
    }
    if (!entry->timer) {
        entry->timer.reset(new QTimer);
        entry->timer->setTimerType(Qt::PreciseTimer);
        // Only a weak reference is captured, so the QTimer does not keep the entry alive, and a
        // timeout after the entry is dropped does nothing.
        std::weak_ptr<MediaTimerEntry> weak = entry;
        QObject::connect(entry->timer.get(), &QTimer::timeout, [weak] {
            if (const auto strong = weak.lock())
                fire(strong);
        });
    }
    entry->timer->setSingleShot(!entry->repeating);
    // Seconds round to whole milliseconds: 0.0164 s gives 16 ms.
    entry->timer->start(int(std::lround(std::max(seconds, 0.0) * 1000.0)));
}
} // namespace

MediaTimer::MediaTimer() = default;

MediaTimer::~MediaTimer()
{
    invalidate();
}

MediaTimer::MediaTimer(MediaTimer &&other) noexcept
    : m_entry(std::move(other.m_entry))
{
}

MediaTimer &MediaTimer::operator=(MediaTimer &&other) noexcept
{
    if (this != &other) {
        invalidate();
        m_entry = std::move(other.m_entry);
    }
    return *this;
}

void MediaTimer::start(double seconds, bool repeating, const QObject *context, std::function<void()> callback)
{
    invalidate();
    m_entry = std::make_shared<MediaTimerEntry>();
    m_entry->callback = std::move(callback);
    m_entry->context = context;
    m_entry->repeating = repeating;
    // Only repeating timers get the floor: start(0.0, true, …) repeats every 1 ms, while a
    // one-shot keeps zero.
    m_entry->interval = repeating ? std::max(seconds, minimumInterval) : seconds;
    m_entry->active = true;
    schedule(m_entry, m_entry->interval);
}

void MediaTimer::invalidate()
{
    if (!m_entry)
        return;
    m_entry->active = false;
    if (m_entry->timer)
        m_entry->timer->stop();
    m_entry.reset();
}

bool MediaTimer::isValid() const
{
    return m_entry && m_entry->active && m_entry->context;
}

double MediaTimer::interval() const
{
    return m_entry ? m_entry->interval : 0.0;
}

void MediaTimer::singleShot(double seconds, const QObject *context, std::function<void()> callback)
{
    if (manualState) {
        auto entry = std::make_shared<MediaTimerEntry>();
        entry->callback = std::move(callback);
        entry->context = context;
        entry->active = true;
        schedule(entry, seconds);
        return;
    }
    QTimer::singleShot(int(std::lround(std::max(seconds, 0.0) * 1000.0)), Qt::PreciseTimer, context,
                       std::move(callback));
}

ManualMediaTimers::ManualMediaTimers(ManualMediaClock &clock)
    : m_state(std::make_unique<State>())
{
    m_state->clock = &clock;
    manualState = m_state.get();
}

ManualMediaTimers::~ManualMediaTimers()
{
    if (manualState == m_state.get())
        manualState = nullptr;
}

void ManualMediaTimers::advance(double seconds)
{
    advanceTo(m_state->clock->now() + std::max(seconds, 0.0));
}

void ManualMediaTimers::advanceTo(double time)
{
    auto &entries = m_state->entries;
    // Queued calls posted before the advance are delivered before any timer fires.
    QCoreApplication::sendPostedEvents();
    for (;;) {
        // Dead entries are pruned each round, including one-shots that already fired.
        std::erase_if(entries, [](const auto &entry) { return !entry->active || !entry->context; });
        const auto next = std::min_element(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
            return a->due < b->due || (a->due == b->due && a->order < b->order);
        });
        if (next == entries.end() || (*next)->due > time)
            break;
        const auto entry = *next;
        // The clock never moves back: an overdue entry fires at the current time rather than at
        // its old due time.
        if (entry->due > m_state->clock->now())
            m_state->clock->set(entry->due);
        // A repeating entry still active is rescheduled from its old due time, not from now, with
        // a fresh order so it sorts after others already due then. Example: interval 0.5, due
        // 1000.0, advanceTo(1001.2) fires it at 1000.0, 1000.5 and 1001.0 and leaves it due at
        // 1001.5.
        if (fire(entry) && entry->active && entry->repeating) {
            entry->due += entry->interval;
            entry->order = m_state->nextOrder++;
        }
        QCoreApplication::sendPostedEvents();
    }
    // The clock reaches the target even when nothing fell due.
    if (time > m_state->clock->now())
        m_state->clock->set(time);
    QCoreApplication::sendPostedEvents();
}

int ManualMediaTimers::pendingCount() const
{
    return int(std::count_if(m_state->entries.begin(), m_state->entries.end(),
                             [](const auto &entry) { return entry->active && entry->context; }));
}

std::optional<double> ManualMediaTimers::nextDueTime() const
{
    std::optional<double> next;
    for (const auto &entry : m_state->entries) {
        // Only active entries with a live context count, as in pendingCount.
        if (entry->active && entry->context && (!next || entry->due < *next))
            next = entry->due;
    }
    return next;
}
