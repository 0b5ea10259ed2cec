#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace quillon::test {

// The program itself (src/app/quillon of the same build), started as a user without a display
// would start it: no display variables, HOME, its configuration folder and its runtime folder in
// `home` (so runs with different homes never see each other's instance lock), stderr in a pipe.
// Killed if the caller lets go of it before it ended.
class ProgramProcess {
public:
    // The program built next to the calling test or benchmark: build/tests/x or build/bench/x
    // -> build/src/app/quillon.
    static std::filesystem::path built()
    {
        return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "src" / "app" / "quillon";
    }

    // `environment` adds to (and replaces) what the program inherits, as NAME=value; `arguments`
    // follow the program's name.
    ProgramProcess(const std::filesystem::path& binary, const std::filesystem::path& home,
                   const std::vector<std::string>& environment = {}, std::vector<std::string> arguments = {})
    {
        std::vector<std::string> assignments = environment;
        assignments.push_back("HOME=" + home.string());
        assignments.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
        const std::filesystem::path runtime = home / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        assignments.push_back("XDG_RUNTIME_DIR=" + runtime.string());
        std::vector<std::string> dropped { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QUILLON_DEBUG" };
        for (const auto& assignment : assignments)
            dropped.push_back(assignment.substr(0, assignment.find('=')));
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string assignment = *entry;
            if (std::find(dropped.begin(), dropped.end(), assignment.substr(0, assignment.find('='))) == dropped.end())
                assignments.push_back(assignment);
        }
        std::vector<char*> envp;
        for (auto& assignment : assignments)
            envp.push_back(assignment.data());
        envp.push_back(nullptr);

        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
        std::string path = binary.string();
        std::vector<char*> argv { path.data() };
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        m_stderr = pipeFds[0];
    }

    ~ProgramProcess()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_stderr >= 0)
            close(m_stderr);
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // Resident memory in KiB now (VmRSS), or none once the program ended.
    std::optional<long> residentKb() const { return residentKbOf(std::to_string(m_pid)); }

    // The same for "/proc/<process>", where process is a number or "self".
    static std::optional<long> residentKbOf(const std::string& process)
    {
        std::ifstream status("/proc/" + process + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stol(line.substr(6));
        return std::nullopt;
    }

    // The files the program has mapped (/proc/<pid>/maps), empty once it ended.
    std::string mappedFiles() const
    {
        std::ifstream maps("/proc/" + std::to_string(m_pid) + "/maps");
        return std::string(std::istreambuf_iterator<char>(maps), {});
    }

    // Sends the signal and waits for the end; the wait status, or none when it did not end
    // within `limit`.
    std::optional<int> endWith(int signal, std::chrono::milliseconds limit)
    {
        kill(m_pid, signal);
        return waitForEnd(limit);
    }

    // The wait status once the program ended by itself, or none when it did not within `limit`.
    std::optional<int> waitForEnd(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }

    // What the program wrote to stderr once it holds `lines` lines, or by `limit`, while it runs.
    std::string errorLines(size_t lines, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        char buffer[4096];
        while (std::count(m_errorsRead.begin(), m_errorsRead.end(), '\n') < std::ptrdiff_t(lines)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd readable { m_stderr, POLLIN, 0 };
            if (left.count() <= 0 || poll(&readable, 1, int(left.count())) <= 0)
                break;
            const ssize_t got = read(m_stderr, buffer, sizeof buffer);
            if (got <= 0)
                break;
            m_errorsRead.append(buffer, static_cast<size_t>(got));
        }
        return m_errorsRead;
    }

    // Everything written to stderr; after the end.
    std::string errors()
    {
        std::string text = std::exchange(m_errorsRead, {});
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(m_stderr, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(got));
        return text;
    }

private:
    pid_t m_pid = -1;
    int m_stderr = -1;
    std::string m_errorsRead; // read by errorLines, not yet by errors
};

} // namespace quillon::test
