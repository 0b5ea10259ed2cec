#include "app/headless.h"

#include "platform/diagnostics.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace quillon {

namespace {

bool isSet(const char* value)
{
    return value != nullptr && *value != '\0';
}

void qtMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    else
        diag("Qt: %s", message.toLocal8Bit().constData());
}

} // namespace

bool needsOffscreen(const char* display, const char* waylandDisplay, const char* qtPlatform)
{
    return !isSet(display) && !isSet(waylandDisplay) && !isSet(qtPlatform);
}

bool enterHeadlessModeIfNeeded()
{
    if (!needsOffscreen(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("QT_QPA_PLATFORM")))
        return false;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::fputs("Quillon runs headless: no display, so the windows are drawn offscreen and there is no tray icon.\n", stderr);
    return true;
}

void routeQtMessagesToDiagnostics()
{
    qInstallMessageHandler(qtMessage);
}

} // namespace quillon
