/*
 * Tests how XdgWorkspace picks desktop programs and builds their command lines, with a table of
 * installed programs in place of a real search. Most checks only compare the command, a list of
 * program and arguments, or nullopt where there is nothing to run. The last test starts a real
 * script through open() and reads back the argument and the signal mask it got, since a child
 * process inherits the mask of the thread that starts it.
 */
#include "app/termination_signals.h"
#include "app/xdg_workspace.h"
#include "support/temp_folder.h"
#include "support/test_signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace quillon {
namespace {

using Command = std::optional<std::vector<std::string>>;

// Gives a lookup over a fixed table, from program name to path. The lambda holds its own copy of
// the map, so it can outlive the argument.
XdgWorkspace::FindProgram installed(std::map<std::string, std::string> programs)
{
    return [programs](const std::string& name) -> std::optional<std::string> {
        const auto found = programs.find(name);
        return found == programs.end() ? std::nullopt : std::optional(found->second);
    };
}

TEST(XdgWorkspace, ChoosesTheProgramAndKeepsTheAddressOneArgument)
{
    const XdgWorkspace plain(installed({ { "xdg-open", "/usr/bin/xdg-open" } }));
    const XdgWorkspace bare(installed({}));
    struct Case {
        // A reference, so plain and bare have to outlive the table.
        const XdgWorkspace& workspace;
        std::string address;
        Command expected;
    };
    const Case cases[] = {
        { plain, "https://quillon.example.org/privacy", std::vector<std::string> { "/usr/bin/xdg-open", "https://quillon.example.org/privacy" } },
        // Shell syntax is never read: the whole text is the one argument.
        { plain, "/home/me/Recordings/a b; rm -rf ~ $(x).m4a", std::vector<std::string> { "/usr/bin/xdg-open", "/home/me/Recordings/a b; rm -rf ~ $(x).m4a" } },
        { plain, "mailto:support@quillon.example.org", std::vector<std::string> { "/usr/bin/xdg-open", "mailto:support@quillon.example.org" } },
        { plain, "--manual", std::nullopt },
        { plain, "", std::nullopt },
        { bare, "https://quillon.example.org/", std::nullopt },
    };
    // An address that starts with a dash, such as "--manual", gives no command, as the program
    // could read it as an option. An empty address gives none either.
    for (const auto& c : cases)
        EXPECT_EQ(c.workspace.command(c.address), c.expected) << c.address;
}

TEST(XdgWorkspace, OpensEachPaneWithTheFirstInstalledProgramOrNothing)
{
    const std::map<std::string, std::string> gnome { { "gnome-control-center", "/usr/bin/gnome-control-center" },
                                                      { "xdg-open", "/usr/bin/xdg-open" } };
    const std::map<std::string, std::string> kde { { "systemsettings", "/usr/bin/systemsettings" },
                                                   { "gufw", "/usr/bin/gufw" } };
    // Several candidates for each pane, to show which one wins: pavucontrol comes before
    // pavucontrol-qt and gnome-control-center for sound, firewall-config before gufw for the
    // firewall. The order written here has no effect, as a std::map sorts by name.
    const std::map<std::string, std::string> mixers { { "pavucontrol-qt", "/usr/bin/pavucontrol-qt" },
                                                      { "pavucontrol", "/usr/local/bin/pavucontrol" },
                                                      { "gnome-control-center", "/usr/bin/gnome-control-center" },
                                                      { "gufw", "/usr/bin/gufw" },
                                                      { "firewall-config", "/usr/bin/firewall-config" } };
    struct Case {
        std::map<std::string, std::string> programs;
        SettingsPane pane;
        Command expected;
    };
    const Case cases[] = {
        { gnome, SettingsPane::sound, std::vector<std::string> { "/usr/bin/gnome-control-center", "sound" } },
        // GNOME's settings have no firewall panel, and the browser is no stand-in.
        { gnome, SettingsPane::firewall, std::nullopt },
        { kde, SettingsPane::sound, std::vector<std::string> { "/usr/bin/systemsettings", "kcm_pulseaudio" } },
        { kde, SettingsPane::firewall, std::vector<std::string> { "/usr/bin/gufw" } },
        { mixers, SettingsPane::sound, std::vector<std::string> { "/usr/local/bin/pavucontrol" } },
        { mixers, SettingsPane::firewall, std::vector<std::string> { "/usr/bin/firewall-config" } },
        { {}, SettingsPane::sound, std::nullopt },
    };
    for (const auto& c : cases) {
        XdgWorkspace workspace(installed(c.programs));
        EXPECT_EQ(workspace.settingsCommand(c.pane), c.expected) << static_cast<int>(c.pane);
        // hasSettings() has to agree with settingsCommand(): true exactly when there is a command.
        EXPECT_EQ(workspace.hasSettings(c.pane), c.expected.has_value());
        // Nothing installed: nothing is started, and the caller hears so.
        if (!c.expected) {
            // Tried only where no command is expected; in the other cases it could start a real
            // settings program on the machine running the test.
            EXPECT_FALSE(workspace.openSettings(c.pane));
        }
    }
}

TEST(XdgWorkspace, MailsAnAbsolutePathAsOneArgument)
{
    const XdgWorkspace mail(installed({ { "xdg-email", "/usr/bin/xdg-email" } }));
    const XdgWorkspace bare(installed({}));
    const std::filesystem::path file = "/home/me/Recordings/Ann; rm -rf ~ 2024-01-02 03.04.05.m4a";
    // The semicolon and spaces in the name must not split it: the path stays a single element
    // after --attach.
    EXPECT_EQ(mail.mailCommand(file), (std::vector<std::string> { "/usr/bin/xdg-email", "--attach", file.string() }));
    // This name starts with a dash and is relative too; the next one is refused for being relative
    // alone.
    EXPECT_EQ(mail.mailCommand("-Ann.m4a"), std::nullopt);
    EXPECT_EQ(mail.mailCommand("Recordings/Ann.m4a"), std::nullopt);
    EXPECT_EQ(bare.mailCommand(file), std::nullopt);
}

TEST(XdgWorkspace, StartedProgramGetsTheArgumentAndTheSignalsBack)
{
    test::TempFolder folder;
    const auto script = folder.path() / "opener";
    const auto report = folder.path() / "report";
    {
        // Closed at the end of the block, because Linux will not execute a script that is still
        // open for writing.
        std::ofstream out(script);
        // Reports the argument count, the first argument and the blocked signals. The SigBlk line
        // is that of the grep process, which inherits its mask from the shell and so shows what
        // the script was started with. The final move makes the report appear only when complete.
        out << "#!/bin/sh\n"
            << "printf '%s\\n' \"$#\" \"$1\" > '" << report.string() << ".tmp'\n"
            << "grep '^SigBlk:' /proc/self/status >> '" << report.string() << ".tmp'\n"
            << "mv '" << report.string() << ".tmp' '" << report.string() << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    // As in the app: the termination signals are blocked for the signal watcher.
    const sigset_t termination = TerminationSignals::set();
    sigset_t previous;
    // Without this the mask might be empty anyway, and the check on SigBlk would not show that
    // open() clears it for the child.
    pthread_sigmask(SIG_BLOCK, &termination, &previous);

    XdgWorkspace workspace(installed({ { "xdg-open", script.string() } }));
    // The "&", "?", space and quotes would change meaning if a shell read them; they must arrive
    // unchanged.
    const bool opened = workspace.open("https://x.example/?a=1&b=2 'c'");
    // Restored before the assertion, which returns from the test on failure and would leave the
    // signals blocked for the tests after it.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ASSERT_TRUE(opened);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The script runs in its own process, so the test polls for the report every 10 ms and gives
    // up after 10 seconds.
    while (!std::filesystem::exists(report) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // SigBlk is a hexadecimal mask with one bit per signal: 16 zeros are 64 clear bits, so no
    // signal is blocked in the started program.
    EXPECT_EQ(test::fileContents(report), "1\nhttps://x.example/?a=1&b=2 'c'\nSigBlk:\t0000000000000000\n");
}

} // namespace
} // namespace quillon
