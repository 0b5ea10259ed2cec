// The real program, run as a user without a display would run it: it must say it runs headless,
// open the port, answer phones by the rules of its settings file, advertise itself and end
// cleanly on a termination signal.
#include "app/loopback_phone.h"
#include "platform/linux/ffmpeg_audio_file_info.h"
#include "support/loop_wait.h"
#include "support/opus_tone.h"
#include "support/temp_folder.h"
#include "support/test_services.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using quillon::test::LoopbackPhone;
using quillon::test::runLoopUntil;
using quillon::test::TempFolder;

// Each wait ends at its event; the limits only bound a run that went wrong, and are generous so
// that a slow or busy machine never fails a healthy run.
constexpr auto kLimit = 90s;

const std::string kHeadlessLine =
    "Quillon runs headless: no display, so the windows are drawn offscreen and there is no tray icon.\n";

std::filesystem::path programPath()
{
    // build/tests/app_headless_run_ltest -> build/src/app/quillon
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "src" / "app" / "quillon";
}

// The program, started with its stderr in a pipe and killed if the test ends before it does.
class Program {
public:
    Program(const std::filesystem::path& binary, const std::filesystem::path& home)
    {
        std::vector<std::string> environment;
        const std::vector<std::string> dropped { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QUILLON_DEBUG", "HOME", "XDG_CONFIG_HOME" };
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string assignment = *entry;
            if (std::find(dropped.begin(), dropped.end(), assignment.substr(0, assignment.find('='))) == dropped.end())
                environment.push_back(assignment);
        }
        environment.push_back("HOME=" + home.string());
        environment.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
        std::vector<char*> envp;
        for (auto& assignment : environment)
            envp.push_back(assignment.data());
        envp.push_back(nullptr);

        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
        std::string path = binary.string();
        char* argv[] = { path.data(), nullptr };
        if (posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        m_stderr = pipeFds[0];
    }

    ~Program()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_stderr >= 0)
            close(m_stderr);
    }

    bool started() const { return m_pid > 0; }

    // Sends the signal and waits for the end; the wait status, or none when it did not end.
    std::optional<int> endWith(int signal, std::chrono::seconds limit)
    {
        kill(m_pid, signal);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return status;
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

    // Everything written to stderr; after the end.
    std::string errors()
    {
        std::string text;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(m_stderr, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(got));
        return text;
    }

private:
    pid_t m_pid = -1;
    int m_stderr = -1;
};

void onResolve(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char*, const char*, const char*,
               const char*, const AvahiAddress*, uint16_t port, AvahiStringList*, AvahiLookupResultFlags, void* data);

struct Browse {
    AvahiClient* client = nullptr;
    AvahiServiceResolver* resolver = nullptr;
    std::optional<uint16_t> port;
    // The service found, kept so that a resolution that fails (it times out on a busy machine)
    // is started again instead of leaving the browse waiting for nothing.
    AvahiIfIndex interface = AVAHI_IF_UNSPEC;
    AvahiProtocol protocol = AVAHI_PROTO_UNSPEC;
    std::string name, type, domain;

    void resolve()
    {
        resolver = avahi_service_resolver_new(client, interface, protocol, name.c_str(), type.c_str(), domain.c_str(),
                                              AVAHI_PROTO_INET, AvahiLookupFlags(0), onResolve, this);
    }
};

void onResolve(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char*, const char*,
               const char*, const char*, const AvahiAddress*, uint16_t port, AvahiStringList*, AvahiLookupResultFlags, void* data)
{
    auto* browse = static_cast<Browse*>(data);
    if (event == AVAHI_RESOLVER_FOUND) {
        browse->port = port;
        return;
    }
    avahi_service_resolver_free(resolver);
    browse->resolve();
}

void onBrowse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event, const char* name,
              const char* type, const char* domain, AvahiLookupResultFlags, void* data)
{
    auto* browse = static_cast<Browse*>(data);
    if (event != AVAHI_BROWSER_NEW || browse->resolver != nullptr)
        return;
    browse->interface = interface;
    browse->protocol = protocol;
    browse->name = name;
    browse->type = type;
    browse->domain = domain;
    browse->resolve();
}

// Browses a service type through the Avahi daemon of the test services until the daemon reports
// a service of it and resolves it: its port, or none within kLimit.
std::optional<uint16_t> browsedPort(const char* type)
{
    std::unique_ptr<AvahiSimplePoll, void (*)(AvahiSimplePoll*)> poll(avahi_simple_poll_new(), avahi_simple_poll_free);
    int error = 0;
    std::unique_ptr<AvahiClient, void (*)(AvahiClient*)> client(
        avahi_client_new(avahi_simple_poll_get(poll.get()), AvahiClientFlags(0), nullptr, nullptr, &error), avahi_client_free);
    if (!client)
        return std::nullopt;
    Browse browse;
    browse.client = client.get();
    // Freed with the client, as is the resolver.
    if (avahi_service_browser_new(client.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, type, nullptr, AvahiLookupFlags(0), onBrowse, &browse)
        == nullptr)
        return std::nullopt;
    runLoopUntil([&](int maxWaitMs) { return avahi_simple_poll_iterate(poll.get(), maxWaitMs) == 0; },
                 [&] { return browse.port.has_value(); }, kLimit);
    return browse.port;
}

class HeadlessRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLON_REQUIRE_SERVICE("QUILLON_TEST_PULSE", "PulseAudio");
        QUILLON_REQUIRE_SERVICE("QUILLON_TEST_AVAHI", "Avahi");
        QUILLON_REQUIRE_SERVICE("QUILLON_TEST_SESSION_BUS", "The private session bus");
        ASSERT_TRUE(std::filesystem::exists(programPath())) << programPath() << " is not built";
        // The rules the program must find in its settings file.
        std::filesystem::create_directories(home.path() / "config" / "quillon");
        std::ofstream(home.path() / "config" / "quillon" / "settings.json")
            << R"({"rx.trusted": ["Trusted phone"], "rx.blocked": ["Blocked phone"], "rx.recordAll": true})";
    }

    TempFolder home;
};

TEST_F(HeadlessRun, SaysSoServesPhonesAdvertisesAndEndsCleanlyOnSigterm)
{
    Program program(programPath(), home.path());
    ASSERT_TRUE(program.started());

    LoopbackPhone phone("127.0.0.1");
    EXPECT_EQ(phone.ask('%', "abc", '&', kLimit), std::optional<std::string>("abc|65"));
    // Admission by the settings file: the trusted name is accepted, the blocked one refused.
    phone.send('#', "Trusted phone\x01music");
    EXPECT_EQ(phone.receive('!', kLimit), std::optional<std::string>(""));
    LoopbackPhone blocked("127.0.0.2");
    blocked.send('#', "Blocked phone\x01voice");
    EXPECT_EQ(blocked.receive(' ', kLimit), std::optional<std::string>(""));

    EXPECT_EQ(browsedPort("_tessaline._udp"), std::optional<uint16_t>(8765));

    const auto status = program.endWith(SIGTERM, kLimit);
    ASSERT_TRUE(status.has_value()) << "still running after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_EQ(program.errors(), kHeadlessLine);
}

TEST_F(HeadlessRun, RecordingKeepsItsIndexWhenTheProgramEndsBySignal)
{
    Program program(programPath(), home.path());
    ASSERT_TRUE(program.started());
    LoopbackPhone phone("127.0.0.3");
    // Trusted and "record every phone" in the settings: admitted and recorded at once.
    ASSERT_EQ(phone.ask('#', "Trusted phone\x01music", '!', kLimit), std::optional<std::string>(""));
    quillon::test::OpusTone tone;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_until(start + i * 10ms);
        phone.sendRaw(tone.nextPacket());
    }
    const auto status = program.endWith(SIGTERM, kLimit);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);

    std::vector<std::filesystem::path> recordings;
    for (const auto& entry : std::filesystem::directory_iterator(home.path() / "Documents" / "Recordings"))
        recordings.push_back(entry.path());
    ASSERT_EQ(recordings.size(), 1u);
    EXPECT_TRUE(recordings[0].filename().string().starts_with("Trusted phone ")) << recordings[0];
    // A file without its index has no readable length.
    const auto seconds = quillon::FfmpegAudioFileInfo().seconds(recordings[0]);
    ASSERT_TRUE(seconds.has_value());
    EXPECT_GT(*seconds, 0.5);
}

TEST_F(HeadlessRun, EndsCleanlyOnSigint)
{
    Program program(programPath(), home.path());
    ASSERT_TRUE(program.started());
    LoopbackPhone phone("127.0.0.1");
    ASSERT_TRUE(phone.ask('%', "x", '&', kLimit).has_value());

    const auto status = program.endWith(SIGINT, kLimit);
    ASSERT_TRUE(status.has_value()) << "still running after SIGINT";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_EQ(program.errors(), kHeadlessLine);
}

} // namespace
