#pragma once

#include <functional>
#include <memory>

// A connection of the program's own to the sound server, beside Qt's. Qt's
// audio backend says nothing when its connection is lost while no stream
// runs, nor whether its one try to connect again failed; this connection
// is lost at the same moment as Qt's and tells it. It also answers what
// the server offers, which Qt's device lists cannot tell once Qt's own
// connection is gone. Made, used and destroyed on the main thread.
class SoundServerWatch
{
public:
    enum class Offer { unreachable, nothing, devices };

    // `onLost` runs on the main thread once a connection that connect()
    // made is lost: in the same turn of the event loop as Qt hears of it,
    // give or take the events between.
    explicit SoundServerWatch(std::function<void()> onLost);
    ~SoundServerWatch();
    SoundServerWatch(const SoundServerWatch &) = delete;
    SoundServerWatch &operator=(const SoundServerWatch &) = delete;

    // Connects anew and waits for the answer (a few seconds at most); false
    // when the server cannot be reached. The loss of an earlier connection
    // is not told any more.
    bool connect();
    bool isConnected() const;
    // Whether the server, asked now, offers a speaker or a microphone (a
    // sink, or a source that is not a sink's monitor); connects first when
    // there is no connection.
    Offer offer();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
