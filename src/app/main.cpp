// Quillon's entry: the application object, the composition root and the event loop.
#include "app/app_icon.h"
#include "app/application.h"
#include "app/headless.h"
#include "app/termination_signals.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Before any thread starts (Qt, D-Bus, PulseAudio and Avahi all start some), so that every
    // thread inherits the mask and the signals reach only the watcher below.
    quillon::TerminationSignals::block();
    quillon::routeQtMessagesToDiagnostics();
    const bool headless = quillon::enterHeadlessModeIfNeeded();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillon"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillon"));
    QApplication::setDesktopFileName(QStringLiteral("quillon"));
    QApplication::setWindowIcon(quillon::appIcon());

    int status = 0;
    {
        quillon::Application::Options options;
        options.arguments = QApplication::arguments();
        options.headless = headless;
        quillon::Application application(options);
        // Ending by signal is a normal end: the loop returns and everything below is torn down.
        quillon::TerminationSignals termination([](int) { QCoreApplication::quit(); });
        application.launch();
        status = QApplication::exec();
    }
    return status;
}
