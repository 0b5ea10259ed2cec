// RealtimeKitThreadPriority against a fake RealtimeKit on a private bus of its own, which the
// backend takes for the system bus.
#include "platform/linux/realtime_kit_thread_priority.h"

#include "support/temp_folder.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace quillon {
namespace {

using Level = ThreadPriority::Level;

// A dbus-daemon on a socket in `folder`; gone with the object.
class PrivateBus {
public:
    // The daemon prints its process id on descriptor 1, which popen reads here. With --fork it
    // goes on in the background, so pclose returns without waiting for the bus to end.
    explicit PrivateBus(const std::filesystem::path& folder)
        : address("unix:path=" + (folder / "bus").string())
    {
        const std::string command = "dbus-daemon --session --fork --print-pid=1 --address=" + address;
        if (FILE* out = popen(command.c_str(), "r")) {
            if (std::fscanf(out, "%d", &m_pid) != 1)
                m_pid = -1;
            pclose(out);
        }
    }
    ~PrivateBus()
    {
        // The check matters: kill with -1 would signal every process the user may signal.
        if (m_pid > 0)
            kill(m_pid, SIGTERM);
    }
    bool ok() const { return m_pid > 0; }

    const std::string address;

private:
    // Stays -1 when the daemon did not start, which ok() reports.
    pid_t m_pid = -1;
};

// libdbus reads the system bus's address once per process: one bus, taken for the system bus,
// serves every test here.
const PrivateBus& systemBus()
{
    // These statics are set up once and in this order, and destroyed in reverse, so the bus is
    // told to stop before its folder is removed.
    static const test::TempFolder folder;
    static const PrivateBus bus(folder.path());
    // Must be set before anything in the process first asks libdbus for the system bus.
    static const bool set = setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address.c_str(), 1) == 0;
    (void)set;
    return bus;
}

// The service's side: its three limits, whether it grants real time, and every call it got.
class FakeRealtimeKit {
public:
    // One request as it arrived: value holds the priority or the nice level, whichever the method
    // carries.
    struct Call {
        std::string method;
        uint64_t thread = 0;
        int64_t value = 0;
        rlim_t rtTimeLimit = 0; // the caller's hard RLIMIT_RTTIME when the call came
        bool operator==(const Call&) const = default;
    };

    // Connects and claims the service's name on the caller's thread, and starts the serving thread
    // only when all of that worked. The name is therefore owned before a test can send its first
    // request.
    FakeRealtimeKit(const std::string& address, int32_t maxPriority, int32_t minNice, bool grantRealtime)
        : m_maxPriority(maxPriority)
        , m_minNice(minNice)
        , m_grantRealtime(grantRealtime)
    {
        DBusError error;
        dbus_error_init(&error);
        // A private connection is needed because libdbus lets only those be closed by their user,
        // and the destructor closes it.
        m_bus = dbus_connection_open_private(address.c_str(), &error);
        // Each step runs only if the one before succeeded, so no call gets an error that is
        // already set. DO_NOT_QUEUE makes a name still held by another owner a failure instead of
        // a wait.
        ok = m_bus != nullptr && dbus_bus_register(m_bus, &error)
            && dbus_bus_request_name(m_bus, "org.freedesktop.RealtimeKit1", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error)
                == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
        dbus_error_free(&error);
        if (ok)
            m_thread = std::thread([this] { serve(); });
    }
    ~FakeRealtimeKit()
    {
        // The serving thread notices the flag after its current wait of at most 20 ms. It has to
        // be joined before the connection is closed, since it uses m_bus without a lock.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_bus != nullptr) {
            dbus_connection_close(m_bus);
            dbus_connection_unref(m_bus);
        }
    }

    std::vector<Call> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    bool ok = false;
    static constexpr int64_t kRtTimeUsecMax = 200'000;

private:
    void serve()
    {
        while (!m_stop) {
            // Only moves bytes to and from the socket; the messages queue up until they are popped
            // below. The short timeout lets the loop look at m_stop.
            dbus_connection_read_write(m_bus, 20);
            // A popped message belongs to the caller, hence the unref after each answer.
            while (DBusMessage* message = dbus_connection_pop_message(m_bus)) {
                answer(message);
                dbus_message_unref(message);
            }
        }
    }

    // Answers property reads from the configured limits and takes every other method for a thread
    // request, which it records. Reads are not recorded, so calls() lists requests only.
    void answer(DBusMessage* call)
    {
        // The bus also sends signals to this connection, such as the one that announces the
        // acquired name; they get no reply.
        if (dbus_message_get_type(call) != DBUS_MESSAGE_TYPE_METHOD_CALL)
            return;
        const std::string method = dbus_message_get_member(call);
        DBusMessage* reply = nullptr;
        if (method == "Get") {
            const char* interface = nullptr;
            const char* name = nullptr;
            // Both strings point into the message, which serve() keeps until answer() returns.
            dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
            reply = dbus_message_new_method_return(call);
            DBusMessageIter args;
            DBusMessageIter variant;
            dbus_message_iter_init_append(reply, &args);
            // The variant's signature must match the value appended: this limit is a 64-bit
            // integer, the other two are 32-bit.
            if (std::string(name) == "RTTimeUSecMax") {
                const dbus_int64_t value = kRtTimeUsecMax;
                dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "x", &variant);
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT64, &value);
            } else {
                const dbus_int32_t value = std::string(name) == "MaxRealtimePriority" ? m_maxPriority : m_minNice;
                dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "i", &variant);
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &value);
            }
            dbus_message_iter_close_container(&args, &variant);
        } else {
            Call seen { method };
            DBusMessageIter args;
            dbus_message_iter_init(call, &args);
            dbus_uint64_t thread = 0;
            dbus_message_iter_get_basic(&args, &thread);
            seen.thread = thread;
            dbus_message_iter_next(&args);
            // The argument's own type decides how it is read: a priority comes unsigned, a nice
            // level signed, so -11 stays -11.
            if (dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_UINT32) {
                dbus_uint32_t value = 0;
                dbus_message_iter_get_basic(&args, &value);
                seen.value = value;
            } else {
                dbus_int32_t value = 0;
                dbus_message_iter_get_basic(&args, &value);
                seen.value = value;
            }
            // The fake runs in the caller's process and the limit is per process, so this reads
            // what the caller had set when its request is handled.
            rlimit limit {};
            getrlimit(RLIMIT_RTTIME, &limit);
            seen.rtTimeLimit = limit.rlim_max;
            {
                // Recorded before the reply goes out, so a caller that has its reply also finds
                // its call in calls().
                std::lock_guard lock(m_mutex);
                m_calls.push_back(seen);
            }
            // Only real time can be refused; a nice level is always granted.
            reply = method == "MakeThreadRealtime" && !m_grantRealtime
                ? dbus_message_new_error(call, DBUS_ERROR_ACCESS_DENIED, "not for you")
                : dbus_message_new_method_return(call);
        }
        dbus_connection_send(m_bus, reply, nullptr);
        dbus_connection_flush(m_bus);
        dbus_message_unref(reply);
    }

    // The limits never change after construction, so the serving thread reads them without the
    // mutex.
    const int32_t m_maxPriority;
    const int32_t m_minNice;
    const bool m_grantRealtime;
    DBusConnection* m_bus = nullptr;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// The calling thread's id and what the service saw.
std::pair<uint64_t, std::vector<FakeRealtimeKit::Call>> askFromAThread(const FakeRealtimeKit* service, Level level)
{
    RealtimeKitThreadPriority priority;
    uint64_t thread = 0;
    // A thread of its own takes the raise, so the test's thread keeps its scheduling. It is joined
    // before the calls are read.
    std::thread([&] {
        // The kernel's thread id, which is what the request carries; std::thread::id would not
        // compare with it.
        thread = static_cast<uint64_t>(gettid());
        priority.raiseCurrentThread(level);
    }).join();
    return { thread, service != nullptr ? service->calls() : std::vector<FakeRealtimeKit::Call> {} };
}

// Real time where granted (at our priority, at most the service's), else the raised nice level
// (at most the service's); always for the calling thread, and only once the process's real-time
// CPU limit is within the service's.
TEST(RealtimeKitThreadPriority, AsksForTheCallingThreadWithinTheServicesLimits)
{
    struct Case {
        const char* name;
        Level level;
        int32_t maxPriority;
        int32_t minNice;
        bool grant;
        std::vector<std::pair<std::string, int64_t>> calls;
    };
    // The limits show the clamping: a priority of 4 fits under 20 but is cut to 2 under 2, and a
    // nice level of -11 fits within -15 but is cut to -5 under -5.
    const Case cases[] = {
        { "granted", Level::realtime, 20, -15, true, { { "MakeThreadRealtime", 4 } } },
        { "refused: raised instead", Level::realtime, 20, -15, false,
          { { "MakeThreadRealtime", 4 }, { "MakeThreadHighPriority", -11 } } },
        { "within tighter limits", Level::realtime, 2, -5, false,
          { { "MakeThreadRealtime", 2 }, { "MakeThreadHighPriority", -5 } } },
        { "a busy thread is only raised", Level::raised, 20, -15, true, { { "MakeThreadHighPriority", -11 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(systemBus().ok()) << "dbus-daemon did not start";
        // Each case's service gives the name up at the end of its round, so the next one can claim
        // it.
        FakeRealtimeKit service(systemBus().address, c.maxPriority, c.minNice, c.grant);
        ASSERT_TRUE(service.ok);
        const auto [thread, calls] = askFromAThread(&service, c.level);
        ASSERT_EQ(calls.size(), c.calls.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].method, c.calls[i].first);
            EXPECT_EQ(calls[i].value, c.calls[i].second);
            EXPECT_EQ(calls[i].thread, thread);
            EXPECT_LE(calls[i].rtTimeLimit, rlim_t(FakeRealtimeKit::kRtTimeUsecMax));
        }
    }
}

// No service on the bus: the request ends quietly and the thread goes on as it was.
TEST(RealtimeKitThreadPriority, WithoutTheServiceNothingHappens)
{
    ASSERT_TRUE(systemBus().ok()) << "dbus-daemon did not start";
    // No valid policy, so a thread that never set it fails the check.
    int policy = -1;
    std::thread([&] {
        RealtimeKitThreadPriority().raiseCurrentThread(Level::realtime);
        // Zero means the calling thread, so this has to run inside it.
        policy = sched_getscheduler(0);
    }).join();
    EXPECT_EQ(policy, SCHED_OTHER);
}

} // namespace
} // namespace quillon
