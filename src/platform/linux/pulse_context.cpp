/*
 * Keeps one libpulse context connected on a threaded main loop and passes server events on to
 * listeners. connect() starts an attempt and sleeps in waitFor() while the pulse thread carries it
 * on; stateCallback() wakes that wait and, after a failure, arms a timer through retryLater(),
 * whose callback calls startConnecting() again. Events go from eventCallback() through
 * tellListeners(), and the default sink is read back to catch changes that came without a server
 * event.
 */
#include "platform/linux/pulse_context.h"

#include <pulse/rtclock.h>

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <vector>

namespace quillon {

namespace {

constexpr auto kEvents = static_cast<pa_subscription_mask_t>(
    PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SERVER);

} // namespace

PulseContext::Lock::Lock(const PulseContext& context)
    : m_loop(context.m_loop)
    , m_locked(m_loop != nullptr && !pa_threaded_mainloop_in_thread(m_loop))
{
    // libpulse forbids taking this lock on the loop's own thread, so m_locked records the choice
    // and the destructor gives back just what was taken.
    if (m_locked)
        pa_threaded_mainloop_lock(m_loop);
}

PulseContext::Lock::~Lock()
{
    if (m_locked)
        pa_threaded_mainloop_unlock(m_loop);
}

PulseContext::PulseContext(std::chrono::milliseconds timeout, ThreadPriority* raise)
    : m_timeout(timeout)
    , m_loop(pa_threaded_mainloop_new())
{
    if (m_loop == nullptr)
        return;
    pa_threaded_mainloop_set_name(m_loop, "quillon-pulse");
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        pa_threaded_mainloop_free(m_loop);
        // A null loop marks the object as unusable: Lock takes nothing, connect() returns an error
        // at once and the destructor has nothing to free.
        m_loop = nullptr;
        return;
    }
    if (raise != nullptr) {
        Lock lock(*this);
        // The priority is raised for the calling thread, so the call is handed to the loop to run
        // once on its own thread.
        pa_mainloop_api_once(
            api(), [](pa_mainloop_api*, void* raise) {
                static_cast<ThreadPriority*>(raise)->raiseCurrentThread(ThreadPriority::Level::realtime);
            },
            raise);
    }
}

PulseContext::~PulseContext()
{
    if (m_loop == nullptr)
        return;
    {
        Lock lock(*this);
        // The backends must be gone first: they own streams and listeners of this context.
        assert(m_listeners.empty());
        assert(m_openStreams == 0);
        m_wanted = false;
        if (m_retry != nullptr)
            api()->time_free(m_retry);
        m_retry = nullptr;
        dropContext();
    }
    // The lock has been released by now: pa_threaded_mainloop_stop() waits for the loop thread to
    // end, and that thread needs the lock to get there.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

std::optional<std::string> PulseContext::connect()
{
    if (m_loop == nullptr)
        return std::string(pa_strerror(PA_ERR_INTERNAL));
    Lock lock(*this);
    // Set before the first attempt, because retryLater() does nothing without it and an attempt
    // that fails at once would not be repeated.
    m_wanted = true;
    // A context still connecting counts as good, so a second caller joins the attempt under way
    // instead of replacing it.
    if (m_context == nullptr || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) {
        if (auto error = startConnecting())
            return error;
    }
    // Also when another caller's connection attempt is still under way.
    waitFor([this] {
        const pa_context_state_t state = pa_context_get_state(m_context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (ready())
        return std::nullopt;
    if (PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) {
        dropContext(); // gave up waiting
        // dropContext() has removed the state callback, so no failure report will arm the timer
        // for this attempt.
        retryLater();
        return std::string(pa_strerror(PA_ERR_TIMEOUT));
    }
    return lastError();
}

std::optional<std::string> PulseContext::startConnecting()
{
    dropContext();
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Quillon");
    pa_proplist_sets(properties, kOwnStreamProperty, "1");
    m_context = pa_context_new_with_proplist(api(), "Quillon", properties);
    pa_proplist_free(properties);
    if (m_context == nullptr) {
        retryLater();
        return std::string(pa_strerror(PA_ERR_INTERNAL));
    }
    pa_context_set_state_callback(m_context, stateCallback, this);
    pa_context_set_subscribe_callback(m_context, eventCallback, this);
    // NULL, not "": the default server (PULSE_SERVER, then the session's own).
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        retryLater();
        return lastError();
    }
    return std::nullopt;
}

void PulseContext::retryLater()
{
    // One timer at a time, so several reports of the same failure neither queue extra attempts nor
    // double the delay twice.
    if (!m_wanted || m_retry != nullptr)
        return;
    timeval when;
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(std::chrono::duration_cast<std::chrono::microseconds>(m_retryDelay).count()));
    m_retry = api()->time_new(api(), &when, retryCallback, this);
    // The waits run 250, 500, 1000, 2000 and then stay at 2000 ms, since min(4000, 2000) is 2000;
    // stateCallback() goes back to 250 once a connection is ready.
    m_retryDelay = std::min(2 * m_retryDelay, kLastRetry);
}

void PulseContext::retryCallback(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* data)
{
    auto* self = static_cast<PulseContext*>(data);
    api->time_free(event);
    // Must be null before startConnecting(): a failure in there calls retryLater(), which arms
    // nothing while m_retry is set, and the reconnecting would end.
    self->m_retry = nullptr;
    // A caller's connect() may have got there first.
    if (self->m_context != nullptr && PA_CONTEXT_IS_GOOD(pa_context_get_state(self->m_context)))
        return;
    self->startConnecting();
}

bool PulseContext::ready() const
{
    return m_context != nullptr && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

std::string PulseContext::lastError() const
{
    return pa_strerror(m_context != nullptr ? pa_context_errno(m_context) : PA_ERR_BADSTATE);
}

pa_mainloop_api* PulseContext::api() const
{
    return pa_threaded_mainloop_get_api(m_loop);
}

void PulseContext::addListener(Listener& listener)
{
    m_listeners.emplace(m_nextListener++, &listener);
}

void PulseContext::removeListener(Listener& listener)
{
    std::erase_if(m_listeners, [&](const auto& entry) { return entry.second == &listener; });
}

bool PulseContext::waitFor(const std::function<bool()>& done)
{
    // Waiting on the pulse thread would block the very thread that has to bring the result, so the
    // present answer is returned.
    if (m_context == nullptr || pa_threaded_mainloop_in_thread(m_loop))
        return done();
    struct Deadline {
        PulseContext* self;
        bool passed = false;
    } deadline { this };
    const auto timeoutUs = std::chrono::duration_cast<std::chrono::microseconds>(m_timeout).count();
    pa_time_event* timer = pa_context_rttime_new(
        m_context, pa_rtclock_now() + static_cast<pa_usec_t>(timeoutUs),
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
            auto* deadline = static_cast<Deadline*>(data);
            deadline->passed = true;
            deadline->self->signal();
        },
        &deadline);
    // The wait gives up the lock while it sleeps, and a signal wakes every waiter whatever it was
    // meant for, so all conditions are tested afresh each round, a context dropped by another
    // thread included.
    while (!done() && !deadline.passed && m_context != nullptr
           && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        pa_threaded_mainloop_wait(m_loop);
    // The timer points at deadline on this stack; freeing it with the lock held means it cannot
    // fire after the return.
    if (timer != nullptr)
        api()->time_free(timer);
    return done();
}

bool PulseContext::finish(pa_operation* operation)
{
    if (operation == nullptr)
        return false;
    pa_operation_set_state_callback(
        operation, [](pa_operation*, void* self) { static_cast<PulseContext*>(self)->signal(); }, this);
    waitFor([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    const pa_operation_state_t state = pa_operation_get_state(operation);
    if (state == PA_OPERATION_RUNNING)
        pa_operation_cancel(operation); // its callback points into the caller's stack
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
    // Done means only that the request ran its course; an answer that reports an error counts too,
    // and the operation's own callback has to tell them apart.
    return state == PA_OPERATION_DONE;
}

void PulseContext::signal()
{
    // The 0 means not waiting for the woken thread to accept the signal; waitFor() never accepts,
    // so any other value would block here.
    pa_threaded_mainloop_signal(m_loop, 0);
}

int PulseContext::openStreams() const
{
    return m_openStreams;
}

bool PulseContext::isOwnStream(const pa_proplist* properties)
{
    if (properties == nullptr)
        return false;
    if (pa_proplist_gets(properties, kOwnStreamProperty) != nullptr)
        return true;
    const char* pid = pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID);
    return pid != nullptr && std::to_string(getpid()) == pid;
}

void PulseContext::stateCallback(pa_context* context, void* data)
{
    auto* self = static_cast<PulseContext*>(data);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        self->m_wasReady = true;
        self->m_retryDelay = kFirstRetry;
        // Subscriptions belong to one context, so each new connection asks again. Releasing the
        // operation drops our reference only; the request still goes through.
        if (pa_operation* operation = pa_context_subscribe(context, kEvents, nullptr, nullptr))
            pa_operation_unref(operation);
        self->m_defaultSink.reset();
        self->readDefaultSink(true);
        self->tellListeners([](Listener& listener) { listener.pulseReady(); });
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        // A loss is reported once per ready connection; attempts that fail before getting that far
        // stay silent.
        if (self->m_wasReady) {
            self->m_wasReady = false;
            const std::string reason = self->lastError();
            self->tellListeners([&](Listener& listener) { listener.pulseLost(reason); });
        }
        self->retryLater();
    }
    self->signal();
}

void PulseContext::eventCallback(pa_context*, pa_subscription_event_type_t event, uint32_t index,
                                 void* data)
{
    auto* self = static_cast<PulseContext*>(data);
    self->tellListeners([&](Listener& listener) { listener.pulseEvent(event, index); });
    // pipewire-pulse now and then changes its default sink without the server event that says
    // so; the sinks' own change events come all the same.
    const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER)
        self->readDefaultSink(true);
    else if (facility == PA_SUBSCRIPTION_EVENT_SINK
             && (event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_CHANGE)
        self->readDefaultSink(false);
}

void PulseContext::readDefaultSink(bool announced)
{
    // Answers come in request order, and none after the context is dropped.
    if (pa_operation* operation = pa_context_get_server_info(
            m_context, announced ? &defaultSinkAnswer<true> : &defaultSinkAnswer<false>, this))
        pa_operation_unref(operation);
}

// The user data pointer is taken by the context, so the flag travels as a template argument, with
// one callback for each value.
template <bool announced> void PulseContext::defaultSinkAnswer(pa_context*, const pa_server_info* info, void* self)
{
    static_cast<PulseContext*>(self)->defaultSinkRead(info != nullptr ? info->default_sink_name : nullptr, announced);
}

void PulseContext::defaultSinkRead(const char* name, bool announced)
{
    const std::string sink = name != nullptr ? name : "";
    // With "a" stored and "b" read this is true, and an unannounced read then sends listeners a
    // made-up server event. The first answer on a connection has nothing to differ from.
    const bool changed = m_defaultSink && *m_defaultSink != sink;
    m_defaultSink = sink;
    if (changed && !announced) {
        const auto event =
            static_cast<pa_subscription_event_type_t>(PA_SUBSCRIPTION_EVENT_SERVER | PA_SUBSCRIPTION_EVENT_CHANGE);
        tellListeners([&](Listener& listener) { listener.pulseEvent(event, PA_INVALID_INDEX); });
    }
}

template <typename Call>
void PulseContext::tellListeners(Call call)
{
    // A listener may leave (or others may) while being told: walk a copy of the keys and skip
    // whoever has left meanwhile.
    std::vector<int> keys;
    keys.reserve(m_listeners.size());
    for (const auto& entry : m_listeners)
        keys.push_back(entry.first);
    for (int key : keys) {
        // Say keys 0, 1 and 2 are copied and listener 0 removes listener 2: 1 is still told and 2
        // is not found. A listener added meanwhile waits for the next call.
        const auto found = m_listeners.find(key);
        if (found != m_listeners.end())
            call(*found->second);
    }
}

void PulseContext::dropContext()
{
    if (m_context == nullptr)
        return;
    // Disconnecting moves the context to the terminated state, which would run stateCallback() and
    // report a loss for a drop of our own making.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
    m_wasReady = false;
}

} // namespace quillon
