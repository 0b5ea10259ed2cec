#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <QString>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quillon::test {

// The one QApplication of a test program, offscreen, made on first use on the test's thread.
inline QApplication& testApp()
{
    static int argc = 1;
    static char name[] = "quillon-app-tests";
    static char* argv[] = { name, nullptr };
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Runs the event loop until `done()` holds, for at most `limit`. Returns done().
inline bool spinUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    testApp();
    if (done())
        return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer check; // the loop sleeps between events; look again every few milliseconds
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > limit.count())
            loop.quit();
    });
    check.start(5);
    loop.exec();
    return done();
}

// Runs the event loop for `span`.
inline void spinFor(std::chrono::milliseconds span)
{
    spinUntil([] { return false; }, span);
}

} // namespace quillon::test
