#include "app/activation_service.h"
#include "app/application.h"
#include "support/loopback_phone.h"
#include "app/qt_test_app.h"
#include "app/scenes.h"
#include "models/mac_model.h"
#include "support/temp_folder.h"
#include "support/test_services.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QWidget>

#include <arpa/inet.h>
#include <fstream>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillon {
namespace {

using namespace std::chrono_literals;

// Whether a UDP socket can take address:8765 (nobody holds it).
bool portFree(const char* address)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(8765);
    inet_pton(AF_INET, address, &local.sin_addr);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    close(fd);
    return bound;
}

// The whole system in this process, on the real backends and the test services, bound to a
// loopback address of its own.
TEST(Application, BuildsTheSystemOverTheBackendsStartsOnLaunchAndLetsGoOfEverything)
{
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_PULSE", "PulseAudio");
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_AVAHI", "Avahi");
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_SESSION_BUS", "The private session bus");
    test::testApp();
    test::TempFolder folder;
    const auto settingsFile = folder.path() / "settings.json";
    std::ofstream(settingsFile) << R"({"rx.blocked": ["Blocked phone"]})";
    constexpr const char* kAddress = "127.0.0.5";
    ASSERT_TRUE(portFree(kAddress));

    {
        Application::Options options;
        options.arguments = { QStringLiteral("quillon"), QStringLiteral("-AppleInterfaceStyle"), QStringLiteral("Dark") };
        options.headless = true;
        options.settingsFile = settingsFile;
        options.bindAddress = kAddress;
        Application application(options);
        EXPECT_FALSE(application.model().started()); // nothing runs before the scenes show
        EXPECT_TRUE(portFree(kAddress));

        application.launch();
        EXPECT_TRUE(application.model().started());
        // Headless: no scene and not a single widget, even after a second start asked for the
        // window.
        EXPECT_EQ(application.scenes(), nullptr);
        application.raise();
        EXPECT_TRUE(QApplication::allWidgets().isEmpty());

        // The model answers through the Qt main queue, which runs while the phone waits.
        test::LoopbackPhone phone("127.0.0.6", kAddress, [] { QCoreApplication::processEvents(); });
        EXPECT_EQ(phone.ask(ControlType::delayQuery, "q1", ControlType::delayAnswer, 10s), std::optional<std::string>("q1|65"));
        phone.send(ControlType::playRequest, "Blocked phone\x01voice");
        EXPECT_EQ(phone.receive(ControlType::decline, 5s), std::optional<std::string>(""));
    }
    // Torn down: the port is free again.
    EXPECT_TRUE(portFree(kAddress));
}

// What a second start does over the session bus: the hidden main window of the running one
// shows again.
TEST(Application, ActivationOverTheSessionBusShowsTheHiddenMainWindow)
{
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_PULSE", "PulseAudio");
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_SESSION_BUS", "The private session bus");
    test::testApp();
    test::TempFolder folder;
    Application::Options options;
    options.arguments = { QStringLiteral("quillon"), QStringLiteral("-AppleInterfaceStyle"), QStringLiteral("Light") };
    options.settingsFile = folder.path() / "settings.json";
    options.bindAddress = "127.0.0.5";
    Application application(options);
    ActivationService activation([&application] { application.raise(); });
    application.launch();
    ASSERT_NE(application.scenes(), nullptr);
    QWidget* main = application.scenes()->mainWindow();
    ASSERT_NE(main, nullptr);
    main->hide();

    // The call blocks until answered, and the answer needs this thread's event loop. A
    // connection of its own, as a second process has: the shared one would loop back locally.
    auto answered = std::async(std::launch::async, [] {
        const QString name = QStringLiteral("second start");
        const bool ok = ActivationService::activateRunning(10s, QDBusConnection::connectToBus(QDBusConnection::SessionBus, name));
        QDBusConnection::disconnectFromBus(name);
        return ok;
    });
    ASSERT_TRUE(test::spinUntil([&] { return answered.wait_for(0s) == std::future_status::ready; }, 20s));
    EXPECT_TRUE(answered.get());
    EXPECT_TRUE(main->isVisible());
}

} // namespace
} // namespace quillon
