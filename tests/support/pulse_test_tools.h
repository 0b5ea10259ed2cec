#pragma once

#include "platform/system_audio_source.h"
#include "support/eventually.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillon::test {

// A child process with the test's environment plus `environment` ("NAME=value" entries win).
// Ended with SIGTERM and reaped when the object goes.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> arguments, std::vector<std::string> environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    void signal(int number) const;
    // Sends the signal and reaps the process.
    void end(int number);
    // Waits until the process ends by itself and reaps it; its exit status, or -1 when it was
    // killed or never started.
    int wait();

private:
    pid_t m_pid = -1;
};

// A sound server of the test's own, for tests that reshape or stop it: the kind the test
// services run (QUILLON_TEST_SOUND_SERVER: PulseAudio, or PipeWire with its pulse server), started
// by scripts/services.sh in a folder of its own, with one 48 kHz stereo null sink per name (the
// first is the default sink). Stopped when the object goes.
class PulseTestServer {
public:
    explicit PulseTestServer(std::vector<std::string> sinks);
    ~PulseTestServer();
    PulseTestServer(const PulseTestServer&) = delete;
    PulseTestServer& operator=(const PulseTestServer&) = delete;

    // Whether it answers; says why not otherwise.
    bool ready(std::string* why = nullptr) const;
    const std::string& address() const { return m_address; } // for PULSE_SERVER
    // Runs pactl against this server; its standard output, or nothing when it failed.
    std::optional<std::string> pactl(const std::string& arguments) const;
    // Signals the process that clients talk to; SIGKILL is a crash of the server.
    void signal(int number) const;
    void crash() { signal(SIGKILL); }
    // Starts it (the constructor does); again later, it first stops whatever is left of the
    // server and starts it afresh at the same address. False when it did not start.
    bool start();

private:
    const std::vector<std::string> m_sinks;
    TempFolder m_folder;
    std::string m_address;
    pid_t m_pid = -1;
};

// Points the libpulse clients of this process at another server for the scope.
class ScopedPulseServer {
public:
    explicit ScopedPulseServer(const std::string& address);
    ~ScopedPulseServer();

private:
    std::optional<std::string> m_previous;
};

// Another process (pacat) that plays a stereo sine into a sink, over and over, until it goes.
// `properties` are extra stream properties ("key=value").
class TonePlayer {
public:
    TonePlayer(double hz, float amplitude, const std::string& sink,
               std::vector<std::string> properties = {}, std::vector<std::string> environment = {});
    bool started() const { return m_player && m_player->started(); }
    void signal(int number) const { m_player->signal(number); }

private:
    TempFolder m_folder;
    std::unique_ptr<ChildProcess> m_player;
};

// Another process (parec) that records a source as float 48 kHz stereo into a file.
class Recorder {
public:
    // Returns once the recording runs (or after a while when it never does).
    explicit Recorder(const std::string& source);
    // Ends the recording and returns the interleaved samples.
    std::vector<float> finish();

private:
    TempFolder m_folder;
    std::unique_ptr<ChildProcess> m_recorder;
};

// Samples gathered from another thread.
class SampleSink {
public:
    void append(const std::vector<float>& samples);
    size_t size() const;
    std::vector<float> take(); // everything so far, emptying the sink
    // Waits (in real time) until at least `count` samples have arrived.
    bool waitFor(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    mutable std::mutex m_mutex;
    std::vector<float> m_samples; // guarded by m_mutex
};

// Tests against the shared test server (QUILLON_TEST_PULSE): skipped without it, failed in CI.
class SharedPulseTest : public ::testing::Test {
protected:
    void SetUp() override;

    std::string sink; // QUILLON_TEST_SINK, the default sink
};

// Tests against a server of their own, which they may reshape or stop: skipped when it does not
// start, failed in CI.
class PrivatePulseTest : public ::testing::Test {
protected:
    explicit PrivatePulseTest(std::vector<std::string> sinks) : server(std::move(sinks)) {}
    void SetUp() override;

    PulseTestServer server;
    ScopedPulseServer scope { server.address() };
};

// Starts `source` and waits for its answer: nullopt once it runs, otherwise why not.
std::optional<std::string> startAndWait(SystemAudioSource& source);

// A render callback playing a sine at 48 kHz, for an AudioOutput.
std::function<void(float* mono, size_t frames)> sineRender(double hz, float amplitude);

// The amplitude of the sine at `hz` in `samples` (Goertzel over all of them; exact for whole
// cycles of a whole-numbered frequency over one second).
double toneAmplitude(const std::vector<float>& samples, double hz, double rate = 48000.0);
double rms(const std::vector<float>& samples);
// The longest stretch of `samples` without a dropout (16 samples or more of near silence), less
// `trim` samples at each end. A loaded machine can starve a sound stream now and then; a tone's
// level is measured where it played unbroken.
std::vector<float> longestUnbroken(const std::vector<float>& samples, size_t trim = 480);
// Every `channels`-th sample from `first`.
std::vector<float> channel(const std::vector<float>& interleaved, size_t channels, size_t first);

} // namespace quillon::test
