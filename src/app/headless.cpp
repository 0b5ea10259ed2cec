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

bool lacksDisplay()
{
    return !isSet(std::getenv("DISPLAY")) && !isSet(std::getenv("WAYLAND_DISPLAY")) && !isSet(std::getenv("QT_QPA_PLATFORM"));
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
