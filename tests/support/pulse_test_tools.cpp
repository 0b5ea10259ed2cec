/*
 * Lets tests play sound into a PulseAudio-compatible server, record it and measure what came out.
 * Child processes do the outside work: scripts/services.sh starts and stops private servers, while
 * pacat and parec move raw float samples through temporary files. A private server's address and
 * pid come back through the env file that the script leaves in the server's folder. The measuring
 * functions at the end work on plain sample vectors, so recordings and samples collected in
 * process are judged alike.
 */
#include "support/pulse_test_tools.h"

#include "support/services_env.h"
#include "support/test_services.h"
#include "support/test_signals.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <numbers>
#include <sstream>
#include <utility>

namespace quillon::test {

namespace {

// Must match the --rate=48000 given to pacat and parec, or every generated tone shifts in pitch.
constexpr double kRate = 48000.0;

// Interleaved left and right with the same value, so the result holds 2 * frames floats.
std::vector<float> stereoSine(double hz, float amplitude, size_t frames)
{
    std::vector<float> samples(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const auto value = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
        samples[2 * i] = samples[2 * i + 1] = value;
    }
    return samples;
}

// Runs scripts/services.sh to its end; true when it succeeded.
bool runServicesScript(std::vector<std::string> arguments, std::vector<std::string> environment = {})
{
    // The script's path becomes argv[0], which is also the program that ChildProcess looks up. A
    // script that cannot be spawned gives -1 from wait() and so counts as failed.
    arguments.insert(arguments.begin(), QUILLON_SERVICES_SCRIPT);
    return ChildProcess(std::move(arguments), std::move(environment)).wait() == 0;
}

// The samples are written as they lie in memory, which on a little-endian machine is the float32le
// that pacat is told to expect.
bool writeFile(const std::filesystem::path& path, const std::vector<float>& samples)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return static_cast<bool>(out);
}

} // namespace

// The caller's variables come first, then each inherited one that they do not replace. A failed
// spawn leaves m_pid unset, which turns signal(), end() and wait() into no-ops.
ChildProcess::ChildProcess(std::vector<std::string> arguments, std::vector<std::string> environment)
{
    std::vector<std::string> variables = environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        // The name keeps its '=', so that an override of PULSE= would not also drop PULSE_SERVER=.
        const std::string name = variable.substr(0, variable.find('=') + 1);
        bool overridden = false;
        for (const std::string& own : environment)
            overridden = overridden || own.rfind(name, 0) == 0;
        if (!overridden)
            variables.push_back(variable);
    }
    // These pointers refer into `arguments` and `variables`, so neither may change before the
    // spawn.
    std::vector<char*> argv, envp;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
        m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess()
{
    end(SIGTERM);
}

void ChildProcess::signal(int number) const
{
    if (m_pid > 0)
        ::kill(m_pid, number);
}

// Ends and reaps the child; clearing m_pid makes a second call, or the destructor after it,
// harmless to a process that later gets the same pid.
void ChildProcess::end(int number)
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, number);
    ::kill(m_pid, SIGCONT); // a stopped process would never see the signal
    // WNOHANG gives 0 while the child still runs; its pid or an error stops the polling. A child
    // that outlasts 5 s is killed, and the blocking waitpid then collects it.
    if (!eventually([this] { return ::waitpid(m_pid, nullptr, WNOHANG) != 0; }, std::chrono::seconds(5))) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

// Blocks without a limit. Gives the exit code, or -1 when the child never started or was ended by
// a signal.
int ChildProcess::wait()
{
    if (m_pid <= 0)
        return -1;
    int status = 0;
    const pid_t reaped = ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    return reaped > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PulseTestServer::PulseTestServer(std::vector<std::string> sinks)
    : m_sinks(std::move(sinks))
{
    start();
}

bool PulseTestServer::start()
{
    // Cleared first, so that after a failed restart ready() does not go by the old pid.
    m_pid = -1;
    // The script stops what an earlier start left in the folder first; the server's socket stays
    // where it was.
    std::vector<std::string> arguments = { "start-sound", m_folder.path().string() };
    arguments.insert(arguments.end(), m_sinks.begin(), m_sinks.end());
    // The same kind of server as the shared one (PulseAudio when the scripts did not say).
    const std::string kind = serviceEnv("QUILLON_TEST_SOUND_SERVER");
    if (!runServicesScript(arguments, { "QUILLON_SOUND_SERVER=" + (kind.empty() ? "pulseaudio" : kind) }))
        return false;
    const auto variables = readServicesEnv(m_folder.path() / "env");
    const auto address = variables.find("PULSE_SERVER");
    const auto pid = variables.find("QUILLON_TEST_PULSE_PID");
    if (address == variables.end() || pid == variables.end())
        return false;
    m_address = address->second;
    m_pid = std::atoi(pid->second.c_str());
    return true;
}

PulseTestServer::~PulseTestServer()
{
    // Runs even when start() failed, since the script may have left something in the folder.
    runServicesScript({ "stop", m_folder.path().string() });
}

void PulseTestServer::signal(int number) const
{
    if (m_pid > 0)
        ::kill(m_pid, number);
}

bool PulseTestServer::ready(std::string* why) const
{
    if (m_pid <= 0) {
        if (why != nullptr)
            *why = "scripts/services.sh could not start the sound server (its message is above)";
        return false;
    }
    // A live pid is not enough: the server must also answer a request.
    if (!pactl("info")) {
        if (why != nullptr)
            *why = "the sound server does not answer on " + m_address;
        return false;
    }
    return true;
}

// The shell splits `arguments`, so one string can hold a command and its parameters. Gives none
// when pactl exits with an error, and its output, possibly empty, otherwise.
std::optional<std::string> PulseTestServer::pactl(const std::string& arguments) const
{
    const std::string command = "pactl --server=" + m_address + " " + arguments + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string output;
    char buffer[512];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    const int status = ::pclose(pipe);
    if (status != 0)
        return std::nullopt;
    return output;
}

ScopedPulseServer::ScopedPulseServer(const std::string& address)
{
    // Stays empty when the variable was unset, so that the destructor removes it rather than
    // setting it to an empty string.
    if (const char* previous = std::getenv("PULSE_SERVER"))
        m_previous = previous;
    ::setenv("PULSE_SERVER", address.c_str(), 1);
}

ScopedPulseServer::~ScopedPulseServer()
{
    if (m_previous)
        ::setenv("PULSE_SERVER", m_previous->c_str(), 1);
    else
        ::unsetenv("PULSE_SERVER");
}

TonePlayer::TonePlayer(double hz, float amplitude, const std::string& sink, std::vector<std::string> properties,
                       std::vector<std::string> environment)
{
    // Long enough for any test; whole seconds of a whole-numbered frequency loop seamlessly.
    const auto file = m_folder.path() / "tone.raw";
    // 48000 * 30 = 1,440,000 frames, or 30 s. If the file cannot be written, no player is made.
    if (!writeFile(file, stereoSine(hz, amplitude, static_cast<size_t>(kRate) * 30)))
        return;
    std::vector<std::string> arguments = { "pacat", "--playback", "--raw", "--format=float32le", "--rate=48000",
                                           "--channels=2", "--latency-msec=200" };
    if (!sink.empty())
        arguments.push_back("--device=" + sink);
    for (const std::string& property : properties)
        arguments.push_back("--property=" + property);
    arguments.push_back(file.string());
    m_player = std::make_unique<ChildProcess>(arguments, std::move(environment));
}

Recorder::Recorder(const std::string& source)
{
    m_recorder = std::make_unique<ChildProcess>(std::vector<std::string> {
        "parec", "--raw", "--format=float32le", "--rate=48000", "--channels=2", "--latency-msec=20",
        "--device=" + source, (m_folder.path() / "recording.raw").string() });
    // A monitor delivers silence from the start: once the file grows, the recording runs.
    eventually([this] {
        std::error_code error;
        // For a missing file file_size returns the largest uintmax_t, which is above 0, so the
        // error check is what rejects it.
        return std::filesystem::file_size(m_folder.path() / "recording.raw", error) > 0 && !error;
    });
}

std::vector<float> Recorder::finish()
{
    // end() returns once parec is gone, so the file no longer grows while it is read.
    m_recorder->end(SIGTERM);
    const std::string bytes = fileContents(m_folder.path() / "recording.raw");
    // Integer division drops a sample cut short at the end: 4099 bytes give 1024 floats.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

void SharedPulseTest::SetUp()
{
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_PULSE", "PulseAudio");
    sink = serviceEnv("QUILLON_TEST_SINK");
    ASSERT_FALSE(sink.empty()) << "QUILLON_TEST_SINK is not set";
}

void PrivatePulseTest::SetUp()
{
    std::string why;
    if (!server.ready(&why)) {
        // In CI a missing server fails the test; elsewhere it only skips it.
        if (runningInCi())
            FAIL() << why;
        GTEST_SKIP() << why;
    }
}

// Blocks until the source answers, so the source must call back exactly once: without a call this
// never returns, and a second set_value would throw.
std::optional<std::string> startAndWait(SystemAudioSource& source)
{
    std::promise<std::optional<std::string>> answer;
    source.start([&answer](std::optional<std::string> error) { answer.set_value(std::move(error)); });
    return answer.get_future().get();
}

std::function<void(float* mono, size_t frames)> sineRender(double hz, float amplitude)
{
    // The phase lives in the closure and carries over between calls, so consecutive blocks join
    // without a jump.
    return [phase = 0.0, step = 2.0 * std::numbers::pi * hz / kRate, amplitude](float* out, size_t frames) mutable {
        for (size_t i = 0; i < frames; ++i) {
            out[i] = amplitude * static_cast<float>(std::sin(phase));
            // Wrapping at 2 pi keeps the phase small, so its precision does not fade over a long
            // run.
            phase = std::fmod(phase + step, 2.0 * std::numbers::pi);
        }
    };
}

void SampleSink::append(const std::vector<float>& samples)
{
    std::lock_guard lock(m_mutex);
    m_samples.insert(m_samples.end(), samples.begin(), samples.end());
}

size_t SampleSink::size() const
{
    std::lock_guard lock(m_mutex);
    return m_samples.size();
}

std::vector<float> SampleSink::take()
{
    std::lock_guard lock(m_mutex);
    // Leaves the sink empty, so a later waitFor() counts from zero again.
    return std::exchange(m_samples, {});
}

bool SampleSink::waitFor(size_t count, std::chrono::milliseconds limit) const
{
    // The lock is taken only inside size(), leaving append() free to add samples between checks.
    return eventually([&] { return size() >= count; }, limit);
}

// Goertzel's algorithm: the strength of a single frequency without a full transform. Expects one
// channel, and is most exact over whole periods of `hz`.
double toneAmplitude(const std::vector<float>& samples, double hz, double rate)
{
    if (samples.empty())
        return 0.0;
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (float sample : samples) {
        const double s0 = sample + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // A sine of amplitude 0.5 over 48000 samples has the magnitude 12000 here, and 2 * 12000 /
    // 48000 gives 0.5 back. Rounding can push the power slightly below zero, hence the max.
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(samples.size());
}

// Finds the longest stretch without 16 quiet samples in a row, then cuts `trim` from both ends.
// With 100 loud, 20 quiet and 200 loud samples, the stretches are [0, 100) and [120, 320); a trim
// of 10 returns [130, 310).
std::vector<float> longestUnbroken(const std::vector<float>& samples, size_t trim)
{
    constexpr size_t kDropout = 16;
    size_t bestBegin = 0, bestEnd = 0, begin = 0, quiet = 0;
    // Runs one step past the last sample, so that a stretch reaching the end is closed too.
    for (size_t i = 0; i <= samples.size(); ++i) {
        const bool atEnd = i == samples.size();
        quiet = !atEnd && std::abs(samples[i]) < 1e-3f ? quiet + 1 : 0;
        if (atEnd || quiet == kDropout) {
            // Steps back to the first quiet sample: the 16th at i = 115 gives 100.
            const size_t end = atEnd ? i : i + 1 - kDropout;
            if (end > begin && end - begin > bestEnd - bestBegin) {
                bestBegin = begin;
                bestEnd = end;
            }
        }
        // Moves on with every further quiet sample, so the next stretch starts at the first loud
        // one.
        if (quiet >= kDropout)
            begin = i + 1;
    }
    // Also keeps the two trimmed ends from crossing.
    if (bestEnd - bestBegin <= 2 * trim)
        return {};
    return std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(bestBegin + trim),
                              samples.begin() + static_cast<std::ptrdiff_t>(bestEnd - trim));
}

// A full sine of amplitude 0.5 gives about 0.354.
double rms(const std::vector<float>& samples)
{
    if (samples.empty())
        return 0.0;
    double sum = 0.0;
    for (float sample : samples)
        sum += static_cast<double>(sample) * sample;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

// `channels` must be at least 1, or the loop would not advance. From {1, 2, 3, 4} with 2 channels,
// first = 1 picks {2, 4}.
std::vector<float> channel(const std::vector<float>& interleaved, size_t channels, size_t first)
{
    std::vector<float> result;
    for (size_t i = first; i < interleaved.size(); i += channels)
        result.push_back(interleaved[i]);
    return result;
}

} // namespace quillon::test
