/*
 * Raises the calling thread's priority by asking RealtimeKit over D-Bus. The first request opens a
 * private system bus connection, reads three limits of the service and lowers the process's own
 * real-time CPU limit; the outcome, good or bad, is kept for later requests. Each request then
 * asks for real time if wanted, and for a raised nice level if that is not wanted, not offered or
 * refused. Everything runs under one mutex with blocking calls, so a slow service holds up the
 * other threads that ask.
 */
#include "platform/linux/realtime_kit_thread_priority.h"

#include "platform/diagnostics.h"
#include "platform/mutex_lock.h"

#include <dbus/dbus.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace quillon {

namespace {

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kPath = "/org/freedesktop/RealtimeKit1";
constexpr const char* kInterface = "org.freedesktop.RealtimeKit1";

// A message the caller owns; null stays null.
struct MessageRef {
    DBusMessage* message;
    ~MessageRef()
    {
        if (message != nullptr)
            dbus_message_unref(message);
    }
};

// Copies the text before dbus_error_free(), which releases the strings the error points to.
std::string takeError(DBusError& error)
{
    std::string text = error.message != nullptr ? error.message : (error.name != nullptr ? error.name : "unknown error");
    dbus_error_free(&error);
    return text;
}

// Sends `call` and waits for its answer; the answer, or null with `error` set.
DBusMessage* roundTrip(DBusConnection* bus, DBusMessage* call, DBusError& error)
{
    // Blocks the calling thread for at most kCallTimeoutMs; a timeout comes back as null with
    // `error` set, like a refusal.
    return dbus_connection_send_with_reply_and_block(bus, call, RealtimeKitThreadPriority::kCallTimeoutMs, &error);
}

// An integer property of the service (int32 or int64 by the service's version).
std::optional<int64_t> integerProperty(DBusConnection* bus, const char* name, std::string& failure)
{
    MessageRef call { dbus_message_new_method_call(kService, kPath, "org.freedesktop.DBus.Properties", "Get") };
    if (call.message == nullptr)
        return std::nullopt;
    // libdbus takes the address of a string pointer, hence a local variable for the constant.
    const char* interface = kInterface;
    dbus_message_append_args(call.message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    MessageRef reply { roundTrip(bus, call.message, error) };
    if (reply.message == nullptr) {
        failure = takeError(error);
        return std::nullopt;
    }
    DBusMessageIter args;
    DBusMessageIter variant;
    if (!dbus_message_iter_init(reply.message, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_VARIANT) {
        failure = std::string("no value for ") + name;
        return std::nullopt;
    }
    // Properties.Get wraps the value in a variant, so its type shows only one level down.
    dbus_message_iter_recurse(&args, &variant);
    switch (dbus_message_iter_get_arg_type(&variant)) {
    case DBUS_TYPE_INT32: {
        // libdbus writes exactly as many bytes as the wire type has, so each case needs a variable
        // of its own width; the result is widened on return.
        dbus_int32_t value = 0;
        dbus_message_iter_get_basic(&variant, &value);
        return value;
    }
    case DBUS_TYPE_INT64: {
        dbus_int64_t value = 0;
        dbus_message_iter_get_basic(&variant, &value);
        return value;
    }
    default:
        failure = std::string("not an integer: ") + name;
        return std::nullopt;
    }
}

// The service refuses a process whose real-time CPU limit could exceed its own; lower ours to
// it (never raise it).
void limitRealtimeCpu(int64_t rtTimeUsecMax)
{
    rlimit limit {};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0 || rtTimeUsecMax <= 0)
        return;
    const auto most = static_cast<rlim_t>(rtTimeUsecMax);
    // With a maximum of 200000 us, a hard limit of 100000 stays as it is, while 500000 or no limit
    // becomes 200000.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= most)
        return;
    // Soft and hard go down together, as the soft limit may not exceed the hard one. An
    // unprivileged process cannot raise the hard limit again, so this lasts for the life of the
    // process.
    limit.rlim_cur = limit.rlim_max = most;
    if (setrlimit(RLIMIT_RTTIME, &limit) != 0)
        diag("thread priority: could not limit real-time CPU time to %lld us", static_cast<long long>(rtTimeUsecMax));
}

} // namespace

RealtimeKitThreadPriority::RealtimeKitThreadPriority()
{
    // Sets up libdbus's own locking before the first connection is made, as requests may come from
    // different threads.
    dbus_threads_init_default();
}

RealtimeKitThreadPriority::~RealtimeKitThreadPriority()
{
    MutexLock lock(m_mutex);
    if (m_bus != nullptr) {
        // A private connection must be closed by its owner before the last reference goes; unref
        // alone does not do it.
        dbus_connection_close(m_bus);
        dbus_connection_unref(m_bus);
    }
}

void RealtimeKitThreadPriority::raiseCurrentThread(Level level)
{
    // The kernel's thread id, which the service needs, not the pthread handle. It is the caller's
    // own, so this must run on the thread to be raised.
    const auto thread = static_cast<uint64_t>(gettid());
    MutexLock lock(m_mutex);
    const std::optional<Limits> limits = limitsLocked();
    if (!limits)
        return;
    if (level == Level::realtime && limits->maxRealtimePriority > 0) {
        // Never above what the service allows: a maximum of 20 gives 4, a maximum of 2 gives 2.
        // The check for a positive maximum above keeps the cast from wrapping a negative value.
        const auto priority = std::min(kRealtimePriority, static_cast<uint32_t>(limits->maxRealtimePriority));
        const auto refused = callLocked("MakeThreadRealtime", thread, DBUS_TYPE_UINT32, &priority);
        if (!refused) {
            diag("thread priority: thread %llu runs in real time at %u", static_cast<unsigned long long>(thread), priority);
            return;
        }
        diag("thread priority: real time refused for thread %llu: %s", static_cast<unsigned long long>(thread),
             refused->c_str());
    }
    // Lower nice means higher priority, so max() picks the weaker of the two: a minimum of -15
    // gives -11, a minimum of -5 gives -5.
    const dbus_int32_t nice = std::max(kRaisedNiceLevel, limits->minNiceLevel);
    if (const auto refused = callLocked("MakeThreadHighPriority", thread, DBUS_TYPE_INT32, &nice))
        diag("thread priority: nice %d refused for thread %llu: %s", nice, static_cast<unsigned long long>(thread),
             refused->c_str());
    else
        diag("thread priority: thread %llu runs at nice %d", static_cast<unsigned long long>(thread), nice);
}

std::optional<RealtimeKitThreadPriority::Limits> RealtimeKitThreadPriority::limitsLocked()
{
    // After a failure m_limits is still empty, so this also returns nullopt without asking again;
    // otherwise each new thread could wait for the timeout once more.
    if (m_limits || m_unavailable)
        return m_limits;
    std::string failure;
    DBusError error;
    dbus_error_init(&error);
    // A connection of our own: the shared one belongs to whoever else uses libdbus in-process.
    m_bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    if (m_bus == nullptr) {
        failure = takeError(error);
    } else {
        // libdbus ends the process by default when a bus connection obtained this way is lost;
        // losing the bus must cost us only the priority.
        dbus_connection_set_exit_on_disconnect(m_bus, false);
        const auto maxPriority = integerProperty(m_bus, "MaxRealtimePriority", failure);
        // Each read depends on the one before, so the first failure skips the rest and its text is
        // the one reported.
        const auto minNice = maxPriority ? integerProperty(m_bus, "MinNiceLevel", failure) : std::nullopt;
        const auto rtTime = minNice ? integerProperty(m_bus, "RTTimeUSecMax", failure) : std::nullopt;
        if (rtTime) {
            m_limits = Limits { static_cast<int32_t>(*maxPriority), static_cast<int32_t>(*minNice), *rtTime };
            // Done before the limits are handed out, so that it precedes the first real-time
            // request.
            limitRealtimeCpu(*rtTime);
            return m_limits;
        }
    }
    diag("thread priority: no RealtimeKit, audio threads run at normal priority: %s", failure.c_str());
    m_unavailable = true;
    return std::nullopt;
}

std::optional<std::string> RealtimeKitThreadPriority::callLocked(const char* method, uint64_t thread, int valueType,
                                                                 const void* value)
{
    MessageRef call { dbus_message_new_method_call(kService, kPath, kInterface, method) };
    if (call.message == nullptr)
        return std::string("out of memory");
    const dbus_uint64_t id = thread;
    // `value` must point to a variable of the very type `valueType` names, since libdbus reads it
    // by that type: uint32 for the real-time priority, int32 for the nice level.
    dbus_message_append_args(call.message, DBUS_TYPE_UINT64, &id, valueType, value, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    MessageRef reply { roundTrip(m_bus, call.message, error) };
    if (reply.message == nullptr)
        return takeError(error);
    // An answer without an error is the success; its content is not read.
    return std::nullopt;
}

} // namespace quillon
