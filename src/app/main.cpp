// Quillon's entry: one instance per user, the application object, the composition root and the
// event loop.
#include "app/activation_service.h"
#include "app/app_icon.h"
#include "app/application.h"
#include "app/headless.h"
#include "app/termination_signals.h"
#include "platform/linux/instance_lock.h"

#include <QApplication>
#include <QCoreApplication>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

// A second start in the same user session runs nothing of its own: it asks the first to come
// forward (when it has a display to come forward on) and ends.
int handOver(int argc, char** argv, bool headless)
{
    if (!headless) {
        QCoreApplication bus(argc, argv);
        quillon::ActivationService::activateRunning(std::chrono::seconds(5));
    }
    std::fputs("Quillon is already running for this user: this start hands over to it and ends.\n", stderr);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread starts (Qt, D-Bus, PulseAudio and Avahi all start some), so that every
    // thread inherits the mask and the signals reach only the watcher below.
    quillon::TerminationSignals::block();
    quillon::routeQtMessagesToDiagnostics();
    const bool headless = quillon::lacksDisplay();
    // Qt would abort on a display it cannot open, and advise reinstalling.
    if (const std::optional<std::string> failure = headless ? std::nullopt : quillon::displayFailure(argv[0])) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return 1;
    }

    // Taken before anything binds and held until the end. A second instance would find the phones'
    // port taken and listen on another one, where phones that expect 8765 never reach it.
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    const quillon::InstanceLock lock(quillon::InstanceLock::defaultPath(runtimeDir ? runtimeDir : "", getuid()));
    if (lock.outcome() == quillon::InstanceLock::Outcome::busy)
        return handOver(argc, argv, headless);

    // Headless there is no window, so no GUI platform either.
    std::unique_ptr<QCoreApplication> app;
    if (headless) {
        quillon::announceHeadless();
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        // On X11 Qt waits for the server after painting into a shared-memory image, a round trip
        // for every frame of an animation; the frames here are small, so sending their pixels
        // costs less. A user's own setting stands, and the programs we open do not inherit ours
        // (the X connection reads it once, as it opens).
        const bool usersOwn = qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
        if (!usersOwn)
            qputenv("QT_XCB_NO_MITSHM", "1");
        app = std::make_unique<QApplication>(argc, argv);
        if (!usersOwn)
            qunsetenv("QT_XCB_NO_MITSHM");
        QApplication::setApplicationDisplayName(QStringLiteral("Quillon"));
        QApplication::setDesktopFileName(QStringLiteral("quillon"));
        QApplication::setWindowIcon(quillon::appIcon());
    }
    QCoreApplication::setApplicationName(QStringLiteral("quillon"));

    int status = 0;
    {
        quillon::Application::Options options;
        options.arguments = QCoreApplication::arguments();
        options.headless = headless;
        quillon::Application application(options);
        quillon::ActivationService activation([&application] { application.raise(); });
        // Ending by signal is a normal end: the loop returns and everything below is torn down.
        quillon::TerminationSignals termination([](int) { QCoreApplication::quit(); });
        application.launch();
        status = QCoreApplication::exec();
    }
    return status;
}
