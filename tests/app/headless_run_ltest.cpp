// The real program, run as a user without a display would run it: it must say it runs headless,
// open the port, answer phones by the rules of its settings file, advertise itself and end
// cleanly on a termination signal.
#include "support/loopback_phone.h"
#include "platform/linux/ffmpeg_audio_file_info.h"
#include "support/loop_wait.h"
#include "support/datagram_flood.h"
#include "support/delay_probe.h"
#include "support/eventually.h"
#include "support/opus_tone.h"
#include "support/port_holder.h"
#include "support/program_process.h"
#include "support/temp_folder.h"
#include "support/test_services.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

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

namespace {

using namespace std::chrono_literals;
using quillon::ControlType;
using quillon::test::DatagramFlood;
using quillon::test::DelayProbe;
using quillon::test::LoopbackPhone;
using quillon::test::ProgramProcess;
using quillon::test::runLoopUntil;
using quillon::test::TempFolder;

// Each wait ends at its event; the limits only bound a run that went wrong, and are generous so
// that a slow or busy machine never fails a healthy run.
constexpr auto kLimit = 90s;

const std::string kHeadlessLine = "Quillon runs headless: no display, so there is no window and no tray icon.\n";
const std::string kHandOverLine = "Quillon is already running for this user: this start hands over to it and ends.\n";

void onResolve(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char*, const char*, const char*,
               const char*, const AvahiAddress*, uint16_t port, AvahiStringList*, AvahiLookupResultFlags, void* data);

// A service the browser reported and has not taken back.
struct Found {
    AvahiIfIndex interface = AVAHI_IF_UNSPEC;
    AvahiProtocol protocol = AVAHI_PROTO_UNSPEC;
    std::string name, type, domain;
};

struct Browse {
    AvahiClient* client = nullptr;
    AvahiServiceResolver* resolver = nullptr;
    std::optional<uint16_t> port;
    // Newest last. A resolution that fails (it times out on a busy machine, or the service was
    // an ended program's, going away) is started again on the newest one still there, rather
    // than waiting on one that is gone.
    std::vector<Found> found;

    void resolveNewest()
    {
        if (resolver != nullptr)
            avahi_service_resolver_free(resolver);
        resolver = nullptr;
        if (found.empty())
            return;
        const Found& newest = found.back();
        resolver = avahi_service_resolver_new(client, newest.interface, newest.protocol, newest.name.c_str(),
                                              newest.type.c_str(), newest.domain.c_str(), AVAHI_PROTO_INET,
                                              AvahiLookupFlags(0), onResolve, this);
    }
};

void onResolve(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char*, const char*,
               const char*, const char*, const AvahiAddress*, uint16_t port, AvahiStringList*, AvahiLookupResultFlags, void* data)
{
    auto* browse = static_cast<Browse*>(data);
    if (event == AVAHI_RESOLVER_FOUND)
        browse->port = port;
    else
        browse->resolveNewest();
}

void onBrowse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event, const char* name,
              const char* type, const char* domain, AvahiLookupResultFlags, void* data)
{
    auto* browse = static_cast<Browse*>(data);
    if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE)
        return;
    const Found service { interface, protocol, name, type, domain };
    std::erase_if(browse->found, [&](const Found& known) {
        return known.interface == service.interface && known.protocol == service.protocol && known.name == service.name;
    });
    if (event == AVAHI_BROWSER_NEW)
        browse->found.push_back(service);
    browse->resolveNewest();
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
        ASSERT_TRUE(std::filesystem::exists(ProgramProcess::built())) << ProgramProcess::built() << " is not built";
        // The rules the program must find in its settings file.
        std::filesystem::create_directories(home.path() / "config" / "quillon");
        std::ofstream(settingsFile())
            << R"({"rx.trusted": ["Trusted phone"], "rx.blocked": ["Blocked phone"], "rx.recordAll": true})";
    }

    std::filesystem::path settingsFile() const { return home.path() / "config" / "quillon" / "settings.json"; }

    // One second of a tone from `phone`, paced as a phone sends it.
    static void playOneSecond(LoopbackPhone& phone)
    {
        quillon::test::OpusTone tone;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_until(start + i * 10ms);
            phone.sendRaw(tone.nextPacket());
        }
    }

    static void endsCleanlyOnSigterm(ProgramProcess& program)
    {
        const auto status = program.endWith(SIGTERM, kLimit);
        ASSERT_TRUE(status.has_value()) << "still running after SIGTERM";
        EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
        EXPECT_EQ(WEXITSTATUS(*status), 0);
    }

    std::vector<std::filesystem::path> recordings() const
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(home.path() / "Documents" / "Recordings"))
            files.push_back(entry.path());
        return files;
    }

    TempFolder home;
};

TEST_F(HeadlessRun, SaysSoServesPhonesAdvertisesAndEndsCleanlyOnSigterm)
{
    ProgramProcess program(ProgramProcess::built(), home.path());
    ASSERT_TRUE(program.started());

    LoopbackPhone phone("127.0.0.1");
    EXPECT_EQ(phone.ask(ControlType::delayQuery, "abc", ControlType::delayAnswer, kLimit), std::optional<std::string>("abc|65"));
    // Admission by the settings file: the trusted name is accepted, the blocked one refused.
    phone.send(ControlType::playRequest, "Trusted phone\x01music");
    EXPECT_EQ(phone.receive(ControlType::accept, kLimit), std::optional<std::string>(""));
    LoopbackPhone blocked("127.0.0.2");
    blocked.send(ControlType::playRequest, "Blocked phone\x01voice");
    EXPECT_EQ(blocked.receive(ControlType::decline, kLimit), std::optional<std::string>(""));

    EXPECT_EQ(browsedPort("_tessaline._udp"), std::optional<uint16_t>(8765));

    // No window is drawn, not even offscreen: no Qt window-system plugin was ever loaded.
    const std::string mapped = program.mappedFiles();
    ASSERT_FALSE(mapped.empty());
    if (const auto plugin = mapped.find("/platforms/"); plugin != std::string::npos)
        ADD_FAILURE() << "loaded " << mapped.substr(plugin, mapped.find('\n', plugin) - plugin);

    endsCleanlyOnSigterm(program);
    EXPECT_EQ(program.errors(), kHeadlessLine);
}

// A second start of the same user binds nothing (it would only find the port taken and listen
// elsewhere), says so in one line and ends; the first still hears every phone.
TEST_F(HeadlessRun, ASecondStartHandsOverBindsNothingAndTheFirstHearsEveryPhone)
{
    ProgramProcess first(ProgramProcess::built(), home.path());
    ASSERT_TRUE(first.started());
    LoopbackPhone phone("127.0.0.1");
    ASSERT_TRUE(phone.ask(ControlType::delayQuery, "x", ControlType::delayAnswer, kLimit).has_value()); // running

    ProgramProcess second(ProgramProcess::built(), home.path());
    ASSERT_TRUE(second.started());
    const auto status = second.waitForEnd(kLimit);
    ASSERT_TRUE(status.has_value()) << "the second start still runs";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_EQ(second.errors(), kHandOverLine);

    for (int host = 10; host < 26; ++host) {
        const std::string address = "127.0.0." + std::to_string(host);
        LoopbackPhone sender(address.c_str());
        EXPECT_EQ(sender.ask(ControlType::delayQuery, std::to_string(host), ControlType::delayAnswer, kLimit),
                  std::optional<std::string>(std::to_string(host) + "|65"))
            << address;
    }
    endsCleanlyOnSigterm(first);
    EXPECT_EQ(first.errors(), kHeadlessLine);
}

// The lock file outlives a killed instance; it must not keep the next start from running. With
// QUILLON_DEBUG set, the start says which port it bound.
TEST_F(HeadlessRun, AStartAfterAKilledInstanceRunsAndTellsItsPortWhenDebugging)
{
    {
        ProgramProcess killed(ProgramProcess::built(), home.path());
        ASSERT_TRUE(killed.started());
        LoopbackPhone phone("127.0.0.1");
        ASSERT_TRUE(phone.ask(ControlType::delayQuery, "x", ControlType::delayAnswer, kLimit).has_value());
        ASSERT_TRUE(killed.endWith(SIGKILL, kLimit).has_value());
    }
    ASSERT_TRUE(std::filesystem::exists(home.path() / "runtime" / "quillon.lock"));

    ProgramProcess next(ProgramProcess::built(), home.path(), { "QUILLON_DEBUG=1" });
    ASSERT_TRUE(next.started());
    LoopbackPhone phone("127.0.0.2");
    EXPECT_TRUE(phone.ask(ControlType::delayQuery, "y", ControlType::delayAnswer, kLimit).has_value());
    endsCleanlyOnSigterm(next);
    const std::string errors = next.errors();
    EXPECT_TRUE(errors.starts_with(kHeadlessLine)) << errors;
    EXPECT_NE(errors.find("\nquillon: UDP port 8765 bound on 0.0.0.0\n"), std::string::npos) << errors;
}

// Another program holds 8765 and asked for address reuse, as if to share it: the program listens
// on a port of its own and, with no notice line to show it, says which on stderr.
TEST_F(HeadlessRun, APortHeldByAnotherProgramIsToldOnStderr)
{
    const quillon::test::PortHolder other("0.0.0.0", 8765, { .address = true });
    ASSERT_TRUE(other.bound()) << "8765 busy";
    ProgramProcess program(ProgramProcess::built(), home.path());
    ASSERT_TRUE(program.started());
    const std::string told = program.errorLines(2, kLimit);
    const std::string lead = kHeadlessLine + "Another program holds UDP port 8765, so Quillon listens on port ";
    ASSERT_TRUE(told.starts_with(lead)) << told;
    const std::string port = told.substr(lead.size(), told.find('.', lead.size()) - lead.size());
    EXPECT_NE(port, "8765");
    EXPECT_EQ(told.substr(lead.size() + port.size()),
              ". Phones that find this desktop reach it there, but phones' invitations expect 8765: close that program "
              "and restart Quillon.\n");

    // Phones reach it there.
    LoopbackPhone phone("127.0.0.1", "127.0.0.1", [] {}, uint16_t(std::stoi(port)));
    EXPECT_EQ(phone.ask(ControlType::delayQuery, "abc", ControlType::delayAnswer, kLimit), std::optional<std::string>("abc|65"));
    endsCleanlyOnSigterm(program);
    EXPECT_EQ(program.errors(), told);
}

TEST_F(HeadlessRun, RecordingKeepsItsIndexWhenTheProgramEndsBySignal)
{
    ProgramProcess program(ProgramProcess::built(), home.path());
    ASSERT_TRUE(program.started());
    LoopbackPhone phone("127.0.0.3");
    // Trusted and "record every phone" in the settings: admitted and recorded at once.
    ASSERT_EQ(phone.ask(ControlType::playRequest, "Trusted phone\x01music", ControlType::accept, kLimit), std::optional<std::string>(""));
    playOneSecond(phone);
    endsCleanlyOnSigterm(program);

    const std::vector<std::filesystem::path> recordings = this->recordings();
    ASSERT_EQ(recordings.size(), 1u);
    EXPECT_TRUE(recordings[0].filename().string().starts_with("Trusted phone ")) << recordings[0];
    // A file without its index has no readable length.
    const auto seconds = quillon::FfmpegAudioFileInfo().seconds(recordings[0]);
    ASSERT_TRUE(seconds.has_value());
    EXPECT_GT(*seconds, 0.5);
}

// The rules a user edits in the settings file while the program runs apply to the next request,
// and the program leaves the edited file as it was written.
TEST_F(HeadlessRun, RulesEditedWhileRunningApplyToTheNextRequest)
{
    std::ofstream(settingsFile()) << R"({"rx.trusted": ["Trusted phone"]})";
    ProgramProcess program(ProgramProcess::built(), home.path());
    ASSERT_TRUE(program.started());
    LoopbackPhone phone("127.0.0.3");
    ASSERT_TRUE(phone.ask(ControlType::delayQuery, "x", ControlType::delayAnswer, kLimit).has_value()); // running

    // Saved as an editor saves: a new file renamed over the old one.
    const std::string edited = "{ \"rx.trusted\": [\"Kitchen\"],\n  \"rx.recordAll\": true }\n";
    std::ofstream(settingsFile().string() + ".new") << edited;
    std::filesystem::rename(settingsFile().string() + ".new", settingsFile());

    ASSERT_EQ(phone.ask(ControlType::playRequest, "Kitchen\x01music", ControlType::accept, kLimit), std::optional<std::string>(""));
    playOneSecond(phone);
    endsCleanlyOnSigterm(program);

    const std::vector<std::filesystem::path> recordings = this->recordings();
    ASSERT_EQ(recordings.size(), 1u);
    EXPECT_TRUE(recordings[0].filename().string().starts_with("Kitchen ")) << recordings[0];
    std::ifstream in(settingsFile());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), edited);
}

TEST_F(HeadlessRun, EndsCleanlyOnSigint)
{
    ProgramProcess program(ProgramProcess::built(), home.path());
    ASSERT_TRUE(program.started());
    LoopbackPhone phone("127.0.0.1");
    ASSERT_TRUE(phone.ask(ControlType::delayQuery, "x", ControlType::delayAnswer, kLimit).has_value());

    const auto status = program.endWith(SIGINT, kLimit);
    ASSERT_TRUE(status.has_value()) << "still running after SIGINT";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_EQ(program.errors(), kHeadlessLine);
}

// About 20,000 datagrams a second from 1,000 loopback addresses, half control and half random
// audio, while a phone plays and is recorded: a real phone's delay queries are still answered,
// memory stays put, and SIGTERM in the middle of it all ends the program with the recording
// finished. Generous bounds; bench/flood_bench.cpp measures.
TEST_F(HeadlessRun, StaysResponsiveUnderADatagramFloodAndEndsOnSigterm)
{
    ProgramProcess program(ProgramProcess::built(), home.path());
    ASSERT_TRUE(program.started());
    DelayProbe probe("127.0.0.2", "127.0.0.1", 50ms);
    ASSERT_TRUE(quillon::test::eventually([&] { return probe.answered(); }, 20s));

    LoopbackPhone phone("127.0.0.3");
    ASSERT_EQ(phone.ask(ControlType::playRequest, "Trusted phone\x01music", ControlType::accept, 10s), std::optional<std::string>(""));
    std::jthread stream([&](std::stop_token stop) {
        quillon::test::OpusTone tone;
        for (auto next = std::chrono::steady_clock::now(); !stop.stop_requested(); next += 10ms) {
            phone.sendRaw(tone.nextPacket());
            std::this_thread::sleep_until(next);
        }
    });

    const long before = program.residentKb().value_or(0);
    long most = before;
    const auto floodStart = DelayProbe::Clock::now();
    {
        DatagramFlood flood("127.0.0.1", 20'000);
        while (DelayProbe::Clock::now() - floodStart < 3s) {
            std::this_thread::sleep_for(100ms);
            most = std::max(most, program.residentKb().value_or(0));
        }
    }
    const auto floodEnd = DelayProbe::Clock::now();
    std::this_thread::sleep_for(1500ms);
    most = std::max(most, program.residentKb().value_or(0));

    EXPECT_GE(DelayProbe::answeredPercent(probe.queries(floodStart, floodEnd), 1s), 50.0);
    const auto after = DelayProbe::longest(probe.queries(floodEnd, floodEnd + 1s));
    ASSERT_TRUE(after.has_value()) << "a delay query after the flood went unanswered";
    EXPECT_LT(*after, 1s);
    EXPECT_LT(most - before, 100 * 1024) << "resident memory grew from " << before << " KiB to " << most << " KiB";

    DatagramFlood flood("127.0.0.1", 20'000);
    std::this_thread::sleep_for(500ms);
    const auto status = program.endWith(SIGTERM, 10s);
    stream.request_stop();
    ASSERT_TRUE(status.has_value()) << "still running 10 s after SIGTERM under a flood";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);

    std::vector<std::filesystem::path> recordings;
    for (const auto& entry : std::filesystem::directory_iterator(home.path() / "Documents" / "Recordings"))
        recordings.push_back(entry.path());
    ASSERT_EQ(recordings.size(), 1u);
    const auto seconds = quillon::FfmpegAudioFileInfo().seconds(recordings[0]);
    ASSERT_TRUE(seconds.has_value()) << "the recording was not finished";
    EXPECT_GT(*seconds, 1.0);
}

} // namespace
