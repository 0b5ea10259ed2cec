#include "ui/model_watch.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using quillon::ModelWatch;
using quillon::Observable;

namespace {

class Model final : public Observable {
public:
    void change() { changed(); }
};

} // namespace

TEST(ModelWatch, ABurstOfChangesInSeveralModelsCostsOneRefresh)
{
    Model a;
    Model b;
    QObject owner;
    int refreshes = 0;
    new ModelWatch({ &a, &b }, [&] { ++refreshes; }, &owner);

    for (int i = 0; i < 10'000; ++i)
        (i % 2 ? a : b).change();
    EXPECT_EQ(refreshes, 0); // not while the burst runs
    EXPECT_TRUE(QTest::qWaitFor([&] { return refreshes > 0; }, 1000));
    QTest::qWait(5 * ModelWatch::kFrameMs);
    EXPECT_EQ(refreshes, 1);
}

TEST(ModelWatch, ASteadyStreamOfChangesRefreshesAtMostOnceAFrame)
{
    Model model;
    QObject owner;
    int refreshes = 0;
    new ModelWatch({ &model }, [&] { ++refreshes; }, &owner);

    // A change every millisecond, as a flood of datagrams would make them; the event loop runs
    // in between, so frames fall due while the stream goes on.
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 20 * ModelWatch::kFrameMs) {
        model.change();
        QTest::qWait(1);
    }
    const qint64 frames = elapsed.elapsed() / ModelWatch::kFrameMs;
    EXPECT_GE(refreshes, 1); // the stream does not hold the refresh off
    EXPECT_LE(refreshes, frames + 1);
}

TEST(ModelWatch, AViewInAHiddenWindowWaitsToBeShownAndIsRefreshedOnce)
{
    Model model;
    QWidget window; // closed to the tray, say
    auto* view = new QWidget(&window);
    int refreshes = 0;
    auto* watch = new ModelWatch({ &model }, [&] { ++refreshes; }, view);

    for (int i = 0; i < 5; ++i) {
        model.change();
        QTest::qWait(3 * ModelWatch::kFrameMs);
    }
    EXPECT_EQ(refreshes, 0) << "nobody can see it";
    model.change();
    EXPECT_FALSE(watch->framePending()) << "nor does a timer run for it at every change";

    window.show();
    EXPECT_EQ(refreshes, 1) << "shown with what changed meanwhile";
    model.change();
    EXPECT_TRUE(QTest::qWaitFor([&] { return refreshes == 2; }, 1000)) << "and follows the model again";

    window.hide();
    model.change();
    QTest::qWait(3 * ModelWatch::kFrameMs);
    window.show();
    window.hide();
    window.show();
    QTest::qWait(3 * ModelWatch::kFrameMs);
    EXPECT_EQ(refreshes, 3) << "one refresh for what changed while hidden, not one per showing";
}

TEST(ModelWatch, AViewMadeBeforeItsWindowIsRefreshedInTheWindowItJoins)
{
    Model model;
    auto* view = new QWidget; // a page is made, then placed
    int refreshes = 0;
    new ModelWatch({ &model }, [&] { ++refreshes; }, view);
    model.change();
    QTest::qWait(3 * ModelWatch::kFrameMs);
    EXPECT_EQ(refreshes, 0);

    QWidget window;
    window.show();
    view->setParent(&window);
    view->show();
    EXPECT_EQ(refreshes, 1);
}
