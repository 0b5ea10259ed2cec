/*
 * Judges from environment variables whether windows can be shown, and tries the X server with a
 * bare xcb connection. In main these checks run before any Qt application object exists:
 * displayFailure is asked only when lacksDisplay is false, and the text it returns ends the
 * program.
 */
#include "app/headless.h"

#include "platform/diagnostics.h"

#include <QString>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace quillon {

namespace {

bool isSet(const char* value)
{
    return value != nullptr && *value != '\0';
}

void qtMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Qt ends the program after a fatal message, so its text goes straight to stderr.
    if (type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    else
        diag("Qt: %s", message.toLocal8Bit().constData());
}

} // namespace

bool lacksDisplay()
{
    return !isSet(std::getenv("DISPLAY")) && !isSet(std::getenv("WAYLAND_DISPLAY")) && !isSet(std::getenv("QT_QPA_PLATFORM"));
}

std::optional<std::string> displayFailure(const std::string& program)
{
    // Qt picks X11 unless told otherwise or a Wayland display is there to try.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // QT_QPA_PLATFORM outranks the rest: "offscreen" skips the probe even with DISPLAY set, while
    // "xcb" forces it even beside a Wayland display.
    const bool x11 =
        isSet(platform) ? std::string_view(platform).starts_with("xcb") : !isSet(std::getenv("WAYLAND_DISPLAY"));
    if (!x11)
        return std::nullopt;
    const char* display = std::getenv("DISPLAY");
    xcb_connection_t* connection = xcb_connect(isSet(display) ? display : nullptr, nullptr);
    // xcb_connect returns an object even when it fails, so the error must be asked for, and the
    // object is released either way.
    const bool opened = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (opened)
        return std::nullopt;
    const std::string which =
        isSet(display) ? "the display " + std::string(display) : "an X display (DISPLAY is not set)";
    return "Quillon cannot open " + which
        + ". To run headless, with no window, start it with DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset: "
          "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
        + program;
}

void announceHeadless()
{
    std::fputs("Quillon runs headless: no display, so there is no window and no tray icon.\n", stderr);
}

void routeQtMessagesToDiagnostics()
{
    qInstallMessageHandler(qtMessage);
}

} // namespace quillon
