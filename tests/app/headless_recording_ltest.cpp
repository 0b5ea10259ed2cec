// The real program, headless, recording a phone into a folder that fills up: the recording
// stops, the program says so in one line on stderr and goes on until it is ended.
#include "support/loopback_phone.h"
#include "support/opus_tone.h"
#include "support/program_process.h"
#include "support/temp_folder.h"
#include "support/test_services.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using quillon::ControlType;
using quillon::test::LoopbackPhone;
using quillon::test::ProgramProcess;
using quillon::test::TempFolder;

TEST(HeadlessRecording, AFullDiskStopsTheRecordingAndSaysSoOnStderr)
{
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_PULSE", "PulseAudio");
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_AVAHI", "Avahi");
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_SESSION_BUS", "The private session bus");
    if (::geteuid() != 0) {
        if (quillon::test::runningInCi())
            FAIL() << "mounting the small recordings folder needs root";
        GTEST_SKIP() << "mounting the small recordings folder needs root";
    }
    ASSERT_TRUE(std::filesystem::exists(ProgramProcess::built())) << ProgramProcess::built() << " is not built";

    TempFolder home;
    std::filesystem::create_directories(home.path() / "config" / "quillon");
    std::ofstream(home.path() / "config" / "quillon" / "settings.json")
        << R"({"rx.trusted": ["Trusted phone"], "rx.recordAll": true})";
    std::filesystem::create_directories(home.path() / "Documents" / "Recordings");
    // The program in a mount namespace of its own, over a recordings folder of 64 KiB: about
    // five seconds of a recording.
    const std::filesystem::path wrapper = home.path() / "quillon-with-small-disk";
    std::ofstream(wrapper) << "#!/bin/sh\n"
                              "exec unshare --mount --propagation private sh -c "
                              "'mount -t tmpfs -o size=64k tmpfs \"$HOME/Documents/Recordings\" && exec \"$0\"' '"
                           << ProgramProcess::built().string() << "'\n";
    ::chmod(wrapper.c_str(), 0755);

    ProgramProcess program(wrapper, home.path());
    ASSERT_TRUE(program.started());
    LoopbackPhone phone("127.0.0.3");
    ASSERT_EQ(phone.ask(ControlType::playRequest, "Trusted phone\x01music", ControlType::accept, 90s),
              std::optional<std::string>(""));
    // Twelve seconds of a tone, paced as a phone sends it: more than the folder takes.
    quillon::test::OpusTone tone;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1200; ++i) {
        std::this_thread::sleep_until(start + i * 10ms);
        phone.sendRaw(tone.nextPacket());
    }
    const auto status = program.endWith(SIGTERM, 90s);
    ASSERT_TRUE(status.has_value()) << "still running after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_NE(program.errors().find("\nRecording of Trusted phone stopped: the disk is full.\n"), std::string::npos);
}

} // namespace
