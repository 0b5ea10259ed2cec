#pragma once

#include "platform/thread_priority.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace quillon {

// The one connection of the audio backends to the sound server (PulseAudio, or PipeWire's pulse
// server), run by one pa_threaded_mainloop thread: "the pulse thread".
//
// Threading:
// - Every pa_* call is made with the loop lock held (Lock). The backends guard their own pulse
//   state with that same lock, and libpulse runs every callback on the pulse thread with it held.
// - The only code of others that runs on the pulse thread is AudioOutput's render callback, which
//   must not block or call into a backend. Everything else the backends report (capture blocks,
//   microphone blocks, stops, configuration and device changes) is posted to an executor, so no
//   handler runs under the loop lock. Callers may call a backend from any thread but the pulse
//   thread, provided they hold no lock that a render callback takes.
// - Every wait (connect, stream start, query) ends at the time-out at the latest, and at once when
//   the connection fails.
//
// Reconnecting: once asked to connect, the context keeps trying. A connection that fails, or is
// lost when the server stops, is tried again on the pulse thread after 0.25 s, then after twice
// as long each time up to 2 s, until the server answers; listeners hear of both the loss and
// the new connection, and backends reopen their streams then.
//
// Teardown: backends close their streams and leave the listener list before the context is
// destroyed; the destructor disconnects the context, then stops and frees the loop.
class PulseContext {
public:
    // Set on the context and on every stream we open; the system capture leaves out playback that
    // carries it (and playback of our own process).
    static constexpr const char* kOwnStreamProperty = "quillon.own";

    // Told on the pulse thread, under the lock. A listener may remove itself while being told.
    class Listener {
    public:
        // Sinks, sink inputs and the server (default devices) changed.
        virtual void pulseEvent(pa_subscription_event_type_t event, uint32_t index) = 0;
        // The connection failed after it was ready (the server went away).
        virtual void pulseLost(const std::string& reason) = 0;
        // A new connection is ready after the server was lost or could not be reached.
        virtual void pulseReady() {}

    protected:
        ~Listener() = default;
    };

    // Holds the loop lock; does nothing on the pulse thread, where libpulse already holds it.
    class Lock {
    public:
        explicit Lock(const PulseContext& context);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_loop;
        bool m_locked;
    };

    // `raise` (not owned, may be null) is asked for real-time scheduling of the pulse thread, which
    // runs the capture's reads and the outputs' renders; it must outlive the context.
    explicit PulseContext(std::chrono::milliseconds timeout = std::chrono::seconds(5), ThreadPriority* raise = nullptr);
    ~PulseContext();
    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;

    // Connects to the default server unless a ready connection exists; after the server went
    // away it connects anew. nullopt when ready, otherwise why not. Not on the pulse thread, and
    // without the lock. From the first call on, the context reconnects by itself (see above).
    std::optional<std::string> connect();

    // The following need the lock.
    pa_context* context() const { return m_context; } // null before the first connect
    bool ready() const;
    std::string lastError() const; // the server's last error, as text
    pa_mainloop_api* api() const;
    void addListener(Listener& listener);
    void removeListener(Listener& listener);

    // With the lock, not on the pulse thread: waits (releasing the lock meanwhile) until `done()`
    // holds, the connection fails or the time-out passes. Returns done().
    bool waitFor(const std::function<bool()>& done);
    // Runs an operation to its end (as waitFor) and drops it; cancels it when the wait gives up,
    // so its callback never runs late. False when it did not finish.
    bool finish(pa_operation* operation);
    // Wakes waitFor; for callbacks that change what a wait looks at.
    void signal();

    // Streams opened and not yet closed (see PulseStream); 0 before the context may go.
    int openStreams() const;

    // Whether a sink input with these properties is our own playback.
    static bool isOwnStream(const pa_proplist* properties);

private:
    friend class PulseStream;

    static constexpr std::chrono::milliseconds kFirstRetry { 250 };
    static constexpr std::chrono::milliseconds kLastRetry { 2000 };

    static void stateCallback(pa_context* context, void* self);
    static void retryCallback(pa_mainloop_api* api, pa_time_event* event, const timeval* when, void* self);
    // Makes a new context and starts connecting it; an error when that failed at once.
    std::optional<std::string> startConnecting();
    void retryLater();
    static void eventCallback(pa_context* context, pa_subscription_event_type_t event,
                              uint32_t index, void* self);
    // Reads the server's default sink; a change that no server event `announced` is told as one.
    void readDefaultSink(bool announced);
    template <bool announced>
    static void defaultSinkAnswer(pa_context* context, const pa_server_info* info, void* self);
    void defaultSinkRead(const char* name, bool announced);
    void dropContext();
    template <typename Call>
    void tellListeners(Call call);

    const std::chrono::milliseconds m_timeout;
    pa_threaded_mainloop* m_loop;
    // The rest is guarded by the loop lock.
    pa_context* m_context = nullptr;
    bool m_wasReady = false;
    bool m_wanted = false;                 // connect() was called: keep connected from then on
    pa_time_event* m_retry = nullptr;      // the next connection attempt, when one is due
    std::chrono::milliseconds m_retryDelay = kFirstRetry;
    std::map<int, Listener*> m_listeners; // keyed by registration order
    int m_nextListener = 0;
    int m_openStreams = 0;
    std::optional<std::string> m_defaultSink; // as last read on this connection
};

} // namespace quillon
