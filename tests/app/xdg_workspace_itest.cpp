/*
 * Tests how XdgWorkspace reveals a file: through a file manager on the session bus, or by opening
 * its folder when there is none. SetUp writes a small shell script as the opener, connects to the
 * private bus and hands both to the workspace. One test registers a fake file manager and reads
 * the call it received; the other registers none and reads what the script reported.
 */
#include "app/fake_bus_service.h"
#include "app/qt_test_app.h"
#include "app/xdg_workspace.h"
#include "support/temp_folder.h"
#include "support/test_signals.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QStringList>

#include <filesystem>
#include <fstream>

namespace quillon {
namespace {

using test::serviceEnv;

// Revealing over the private session bus: a fake file manager, or none. The opener stands in for
// xdg-open and writes its arguments down.
class XdgWorkspaceReveal : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLON_REQUIRE_SERVICE("QUILLON_TEST_SESSION_BUS", "The private session bus");
        test::testApp();
        {
            // The block closes the stream before the script is used: its text is then flushed, and
            // Linux refuses to execute a file that is still open for writing.
            std::ofstream out(opener);
            // The report is written under a temporary name and then moved, so once it exists it is
            // complete.
            out << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << report.string() << ".tmp'\n"
                << "mv '" << report.string() << ".tmp' '" << report.string() << "'\n";
        }
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromStdString(serviceEnv("QUILLON_TEST_SESSION_BUS")), QStringLiteral("workspace")));
        ASSERT_TRUE(bus->isConnected());
        workspace = std::make_unique<XdgWorkspace>(
            [this](const std::string& name) -> std::optional<std::string> {
                return name == "xdg-open" ? std::optional(opener.string()) : std::nullopt;
            },
            *bus);
    }

    void TearDown() override
    {
        // The workspace was given this connection, so it goes first. The bus pointer is null if
        // SetUp ended before making it.
        workspace.reset();
        if (bus)
            QDBusConnection::disconnectFromBus(bus->name());
    }

    test::TempFolder folder;
    const std::filesystem::path opener = folder.path() / "opener";
    const std::filesystem::path report = folder.path() / "report";
    // The apostrophe, the spaces and the "#" are there to test the encoding; the tests use the
    // path without creating the file.
    const std::filesystem::path file = folder.path() / "Ann's phone #2 2024-01-02 03.04.05.m4a";
    std::unique_ptr<QDBusConnection> bus;
    std::unique_ptr<XdgWorkspace> workspace;
};

TEST_F(XdgWorkspaceReveal, FileManagerSelectsExactlyTheFile)
{
    // Has to be on the bus before reveal() is called, and stays there until the test ends.
    test::FakeBusService manager(QStringLiteral("org.freedesktop.FileManager1"),
                                 QStringLiteral("/org/freedesktop/FileManager1"),
                                 [](const QDBusMessage&) { return QList<QVariant> {}; });
    ASSERT_TRUE(manager.ok);

    ASSERT_TRUE(workspace->reveal(file));
    ASSERT_TRUE(test::spinUntil([&] { return !manager.callsOf(QStringLiteral("ShowItems")).empty(); }));
    const QDBusMessage call = manager.callsOf(QStringLiteral("ShowItems")).front();
    EXPECT_EQ(call.interface(), QStringLiteral("org.freedesktop.FileManager1"));
    ASSERT_EQ(call.arguments().size(), 2);
    // One item, percent-encoded, so that "#" and spaces stay part of the name.
    const QStringList uris = call.arguments().at(0).toStringList();
    ASSERT_EQ(uris.size(), 1);
    // A space becomes %20 and "#" becomes %23, while the apostrophe stays as it is.
    EXPECT_EQ(uris.front().toStdString(), "file://" + folder.path().string() + "/Ann's%20phone%20%232%202024-01-02%2003.04.05.m4a");
    // ShowItems takes a startup ID as its second argument; it is sent empty.
    EXPECT_EQ(call.arguments().at(1).toString(), QString());

    // The file manager took it: the folder is not opened besides.
    test::spinFor(std::chrono::milliseconds(200));
    // A missing report proves something only after the wait above, which gives a wrongly started
    // opener time to write it.
    EXPECT_FALSE(std::filesystem::exists(report));
}

TEST_F(XdgWorkspaceReveal, WithoutFileManagerOpensTheFolder)
{
    ASSERT_TRUE(workspace->reveal(file));
    ASSERT_TRUE(test::spinUntil([&] { return std::filesystem::exists(report); }));
    // The script prints its argument count, then the first argument: one argument, the folder and
    // not the file.
    EXPECT_EQ(test::fileContents(report), "1\n" + folder.path().string() + "\n");
    // A relative path is refused.
    EXPECT_FALSE(workspace->reveal("Recordings/Ann.m4a"));
}

} // namespace
} // namespace quillon
