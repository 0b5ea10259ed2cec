/*
 * Puts a media player object on a session bus and checks what other programs see of it: its
 * properties, how it takes commands, and the signals it sends on a change. Handlers and the
 * now-playing state are set directly on the object, and the results are then read from outside.
 * Properties come back through a second connection, commands are sent by a dbus-send process, and
 * signals are watched by dbus-monitor. The player answers from this thread's event loop, so
 * waiting for one of its answers means running that loop, not blocking.
 */
#include "app/mpris_media_keys.h"
#include "app/qt_test_app.h"
#include "support/test_services.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QProcess>

namespace quillon {
namespace {

using test::serviceEnv;
using test::spinFor;
using test::spinUntil;

// A client of the player on a connection of its own. The player answers in this thread's event
// loop, so every call is made asynchronously and waited for by running that loop.
class MprisClient {
public:
    MprisClient()
        : m_bus(QDBusConnection::connectToBus(QString::fromStdString(serviceEnv("QUILLON_TEST_SESSION_BUS")),
                                              QStringLiteral("mpris client")))
    {
    }
    // Frees the connection name in Qt's registry. Each test builds its own fixture, and so its own
    // client under the same name.
    ~MprisClient() { QDBusConnection::disconnectFromBus(m_bus.name()); }

    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& member,
                      const QList<QVariant>& arguments)
    {
        auto message = QDBusMessage::createMethodCall(service, path, interface, member);
        message.setArguments(arguments);
        QDBusPendingCallWatcher watcher(m_bus.asyncCall(message));
        // Waits at most spinUntil's default ten seconds, so a player that does not answer cannot
        // hang the test.
        spinUntil([&] { return watcher.isFinished(); });
        return watcher.reply();
    }

    // Fetches the whole property set in one GetAll call. An error reply gives an empty map, so a
    // failed call shows up in the caller as missing properties.
    QVariantMap properties(const QString& interface)
    {
        const auto reply = call(QString::fromLatin1(MprisMediaKeys::kServiceName), QString::fromLatin1(MprisMediaKeys::kObjectPath),
                                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"), { interface });
        QVariantMap map;
        if (reply.type() == QDBusMessage::ReplyMessage)
            reply.arguments().value(0).value<QDBusArgument>() >> map;
        return map;
    }

    QVariantMap player() { return properties(QStringLiteral("org.mpris.MediaPlayer2.Player")); }

    static QVariantMap metadataOf(const QVariantMap& player)
    {
        QVariantMap map;
        // The metadata is a dictionary inside a variant. Qt leaves such a value as a
        // QDBusArgument, so it needs a second unpacking after the one in properties().
        player.value(QStringLiteral("Metadata")).value<QDBusArgument>() >> map;
        return map;
    }

private:
    QDBusConnection m_bus;
};

class MprisMediaKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLON_REQUIRE_SERVICE("QUILLON_TEST_SESSION_BUS", "The private session bus");
        test::testApp();
        keys = std::make_unique<MprisMediaKeys>();
        // The client and dbus-send both address the player by kServiceName, so a test goes no
        // further unless the player reports exactly that name.
        ASSERT_EQ(keys->serviceName(), QString::fromLatin1(MprisMediaKeys::kServiceName));
    }

    std::unique_ptr<MprisMediaKeys> keys;
    MprisClient client;
};

TEST_F(MprisMediaKeysTest, PlayerIsOnTheBusAndOffersNoControlWithoutHandlers)
{
    const QVariantMap root = client.properties(QStringLiteral("org.mpris.MediaPlayer2"));
    EXPECT_EQ(root.value(QStringLiteral("Identity")).toString(), QStringLiteral("Quillon"));
    EXPECT_EQ(root.value(QStringLiteral("DesktopEntry")).toString(), QStringLiteral("quillon"));
    // Compared as a QVariant because toBool() would also give false for a property that is absent.
    EXPECT_EQ(root.value(QStringLiteral("CanQuit")), QVariant(false));
    EXPECT_EQ(root.value(QStringLiteral("CanRaise")), QVariant(false));

    const QVariantMap player = client.player();
    EXPECT_EQ(player.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    // An empty map could also come from a failed call. The status check just above shows that the
    // properties did arrive.
    EXPECT_TRUE(MprisClient::metadataOf(player).isEmpty());
    for (const char* can : { "CanPlay", "CanPause", "CanGoNext", "CanGoPrevious", "CanSeek", "CanControl" })
        EXPECT_EQ(player.value(QString::fromLatin1(can)), QVariant(false)) << can;
}

// What another program (a shell's media keys) sends, through dbus-send, which waits for the
// answer: once it ends, the call has been handled.
bool sendFromAnotherProcess(const char* method)
{
    QProcess send;
    send.start(QStringLiteral("dbus-send"),
               { QStringLiteral("--session"), QStringLiteral("--print-reply"),
                 QStringLiteral("--dest=%1").arg(QString::fromLatin1(MprisMediaKeys::kServiceName)),
                 QString::fromLatin1(MprisMediaKeys::kObjectPath),
                 QStringLiteral("org.mpris.MediaPlayer2.Player.%1").arg(QString::fromLatin1(method)) });
    // Spins the loop instead of using waitForFinished(): dbus-send waits for a reply that this
    // thread has to produce, so blocking here would leave both sides waiting. An error reply makes
    // dbus-send exit with a non-zero code, which gives false.
    return spinUntil([&] { return send.state() == QProcess::NotRunning; }) && send.exitCode() == 0;
}

TEST_F(MprisMediaKeysTest, CommandsFromOtherProgramsRunTheirHandlersWhileOffered)
{
    using Command = MediaKeyService::Command;
    std::vector<Command> ran;
    std::vector<MediaKeyService::Token> tokens;
    // Tokens are stored in the order of this list, so tokens[0] belongs to togglePlayPause. The
    // removals further down depend on that.
    for (const Command command : { Command::togglePlayPause, Command::play, Command::pause, Command::nextTrack, Command::previousTrack })
        tokens.push_back(keys->addHandler(command, [&ran, command] { ran.push_back(command); }));
    QVariantMap player = client.player();
    for (const char* can : { "CanPlay", "CanPause", "CanGoNext", "CanGoPrevious", "CanControl" })
        EXPECT_EQ(player.value(QString::fromLatin1(can)), QVariant(true)) << can;

    const struct {
        const char* method;
        Command command;
    } cases[] = {
        { "PlayPause", Command::togglePlayPause }, { "Play", Command::play }, { "Pause", Command::pause },
        { "Next", Command::nextTrack },            { "Previous", Command::previousTrack },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        ran.clear();
        ASSERT_TRUE(sendFromAnotherProcess(c.method));
        // Comparing the whole list checks that the handler ran exactly once and that no other ran
        // with it: PlayPause must not also trigger the play or pause handler.
        EXPECT_EQ(ran, std::vector<Command> { c.command });
    }

    // PlayPause alone still offers both halves; without handlers nothing runs.
    for (size_t i = 1; i < tokens.size(); ++i)
        keys->removeHandler(tokens[i]);
    player = client.player();
    EXPECT_EQ(player.value(QStringLiteral("CanPlay")), QVariant(true));
    EXPECT_EQ(player.value(QStringLiteral("CanPause")), QVariant(true));
    // The nextTrack handler went with tokens[1] to tokens[4], so its flag has to drop while the
    // toggle is still registered.
    EXPECT_EQ(player.value(QStringLiteral("CanGoNext")), QVariant(false));
    keys->removeHandler(tokens[0]);
    EXPECT_EQ(client.player().value(QStringLiteral("CanControl")), QVariant(false));
    ran.clear();
    // These calls must still succeed: a command without a handler gets a normal reply, not an
    // error.
    ASSERT_TRUE(sendFromAnotherProcess("PlayPause"));
    ASSERT_TRUE(sendFromAnotherProcess("Next"));
    EXPECT_TRUE(ran.empty());
}

TEST_F(MprisMediaKeysTest, NowPlayingShowsAsStatusAndMetadata)
{
    struct Step {
        std::optional<std::string> title;
        bool playing;
        QString status;
    };
    // The order matters, as track ids are compared with the step before. The titles carry an
    // arrow, an ampersand and angle brackets, which must come back unchanged. The last two rows
    // show that a missing title means Stopped only when nothing is playing; with playing set, the
    // status is Playing and the metadata stays empty.
    const Step steps[] = {
        { "Desktop sound → phones", true, QStringLiteral("Playing") },
        { "Desktop sound → phones", false, QStringLiteral("Paused") },
        { "R&B <live>", true, QStringLiteral("Playing") },
        { std::nullopt, false, QStringLiteral("Stopped") },
        { std::nullopt, true, QStringLiteral("Playing") },
    };
    // Invalid until the first titled step has run, so that step has nothing to compare with. Step
    // one stores its id, step two (paused) must match it, and step three (new title) must differ.
    QVariant previousTrack;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.title.value_or("(none)") + (step.playing ? " playing" : ""));
        keys->setNowPlaying(step.title, step.playing);
        const QVariantMap player = client.player();
        EXPECT_EQ(player.value(QStringLiteral("PlaybackStatus")).toString(), step.status);
        const QVariantMap metadata = MprisClient::metadataOf(player);
        if (!step.title) {
            EXPECT_TRUE(metadata.isEmpty());
            continue;
        }
        EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QString::fromStdString(*step.title));
        EXPECT_EQ(metadata.value(QStringLiteral("xesam:artist")).toStringList(), QStringList { QStringLiteral("Quillon") });
        const QVariant track = metadata.value(QStringLiteral("mpris:trackid"));
        // MPRIS defines mpris:trackid as a D-Bus object path, so the type is checked as well as
        // the value.
        ASSERT_TRUE(track.canConvert<QDBusObjectPath>());
        // Pausing keeps the track; a new title is a new one.
        if (step.status == QStringLiteral("Paused")) {
            EXPECT_EQ(track, previousTrack);
        } else if (previousTrack.isValid()) {
            EXPECT_NE(track, previousTrack);
        }
        previousTrack = track;
    }
}

TEST_F(MprisMediaKeysTest, ChangesAreAnnounced)
{
    QProcess monitor;
    monitor.start(QStringLiteral("dbus-monitor"),
                  { QStringLiteral("--address"), QString::fromStdString(serviceEnv("QUILLON_TEST_SESSION_BUS")),
                    QStringLiteral("type='signal',member='PropertiesChanged',path='/org/mpris/MediaPlayer2'") });
    ASSERT_TRUE(monitor.waitForStarted()) << "dbus-monitor (scripts/setup.sh installs it)";
    QByteArray seen;
    // Output can arrive in pieces, so it is gathered in `seen` and the whole text is searched each
    // time. Text from before the match stays there for the checks that follow, until the test
    // clears it.
    const auto saw = [&](const char* text) {
        return spinUntil([&] {
            seen += monitor.readAllStandardOutput();
            return seen.contains(text);
        });
    };
    // The monitor is listening once it has dropped its own name.
    ASSERT_TRUE(saw("member=NameLost"));

    keys->setNowPlaying("Song one", true);
    EXPECT_TRUE(saw("string \"Song one\"")) << seen.toStdString();
    // The first argument of PropertiesChanged is the interface whose properties changed.
    EXPECT_TRUE(seen.contains("string \"org.mpris.MediaPlayer2.Player\""));
    EXPECT_TRUE(seen.contains("string \"Playing\""));

    seen.clear();
    keys->setNowPlaying("Song one", true); // no change, no announcement
    keys->setNowPlaying(std::nullopt, false);
    EXPECT_TRUE(saw("string \"Stopped\"")) << seen.toStdString();
    // Signals from one sender arrive in order, so an announcement of the repeated "Song one" would
    // come before the "Stopped" one and make the count 2.
    EXPECT_EQ(seen.count("member=PropertiesChanged"), 1) << seen.toStdString();

    // Offering a command is announced too; a second handler of it changes nothing.
    seen.clear();
    keys->addHandler(MediaKeyService::Command::nextTrack, [] {});
    keys->addHandler(MediaKeyService::Command::nextTrack, [] {});
    EXPECT_TRUE(saw("string \"CanControl\"")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("string \"CanGoNext\""));
    // The signal should list what changed, and a nextTrack handler leaves CanPlay as it was.
    EXPECT_FALSE(seen.contains("string \"CanPlay\""));
    // saw() returns at the first signal, and a missing second one cannot be waited for. This gives
    // a late one time to arrive before counting.
    spinFor(std::chrono::milliseconds(100));
    seen += monitor.readAllStandardOutput();
    EXPECT_EQ(seen.count("member=PropertiesChanged"), 1) << seen.toStdString();
    monitor.terminate();
    // Lets the process end before its QProcess is destroyed, which would otherwise kill it with a
    // warning. Blocking is fine here, as nothing more is expected from the player.
    monitor.waitForFinished();
}

} // namespace
} // namespace quillon
