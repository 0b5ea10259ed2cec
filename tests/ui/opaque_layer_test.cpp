#include "ui/aurora_backdrop.h"
#include "ui/card.h"
#include "ui/on_screen_timer.h"
#include "ui/opaque_layer.h"
#include "ui/theme.h"

#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quillon;

namespace {

// Half-transparent red over the middle: it shows whether what lies beneath was right.
void paintMark(QPainter& painter)
{
    painter.fillRect(QRect(6, 6, 18, 18), QColor(255, 0, 0, 128));
}

// A widget filled with a colour that can change: what lies under the layer.
class Fill : public QWidget {
public:
    using QWidget::QWidget;
    QColor colour = QColor(0, 128, 0, 60);

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour); }
};

// The same mark drawn by a plain widget, which the toolkit paints over what lies beneath.
class PlainMark : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintMark(painter);
    }
};

// A window with the backdrop, a card, a fill on it and the mark on the fill: on a layer, or
// drawn the plain way.
struct Scene {
    explicit Scene(bool layered)
    {
        window.resize(400, 300);
        card->setGeometry(30, 30, 300, 200);
        fill->setGeometry(20, 20, 120, 100);
        if (layered)
            layer = new OpaqueLayer(&paintMark, fill);
        QWidget* mark = layer ? static_cast<QWidget*>(layer) : new PlainMark(fill);
        mark->setGeometry(40, 30, 30, 30);
        window.show();
    }

    // What the window shows on the screen where the mark lies.
    QImage shown() const
    {
        const QWidget* mark = fill->findChildren<QWidget*>().first();
        const QRect area(mark->mapTo(&window, QPoint()), mark->size());
        return window.screen()->grabWindow(window.winId()).toImage().copy(area);
    }

    AuroraBackdrop window;
    Card* card = new Card(16, &window);
    Fill* fill = new Fill(card);
    OpaqueLayer* layer = nullptr;
};

// Counts the repaints the toolkit asks of the widgets it watches, and its requests to repaint.
struct RepaintCount : QObject {
    int events = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        events += event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest;
        return false;
    }
};

} // namespace

TEST(OpaqueLayer, ShowsWhatLiesBeneathAfterEveryChangeUnderIt)
{
    Scene layered(true);
    Scene plain(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&layered.window));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain.window));

    const struct {
        const char* change;
        std::function<void(Scene&)> apply;
    } changes[] = {
        { "first shown", [](Scene&) {} },
        { "the fill under it changes colour",
          [](Scene& scene) {
              scene.fill->colour = QColor(0, 0, 200, 90);
              scene.fill->update();
          } },
        { "its parent moves on the card", [](Scene& scene) { scene.fill->move(60, 50); } },
        { "the card moves", [](Scene& scene) { scene.card->move(50, 40); } },
        { "what the card holds scrolls", [](Scene& scene) { scene.card->scroll(7, 12); } },
        { "the window grows", [](Scene& scene) { scene.window.resize(500, 360); } },
        { "the other appearance", [](Scene&) { Theme::setAppearance(Appearance::dark); } },
    };
    for (const auto& [change, apply] : changes) {
        SCOPED_TRACE(change);
        // A frame asked for along with the change, then one after it.
        apply(layered);
        layered.layer->refresh();
        apply(plain);
        QTest::qWait(50);
        EXPECT_EQ(layered.shown(), plain.shown()) << "with the change";
        layered.layer->refresh();
        QTest::qWait(50);
        EXPECT_EQ(layered.shown(), plain.shown()) << "after it";
    }
    Theme::setAppearance(Appearance::light);
}

TEST(OpaqueLayer, ItsOwnRepaintsPaintNothingUnderItAndKeepThePicture)
{
    Scene scene(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    QTest::qWait(50);
    const int underlays = scene.layer->underlays();
    ASSERT_GE(underlays, 1);

    int under = 0;
    struct Count : QObject {
        int& paints;
        explicit Count(int& counter) : paints(counter) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    };
    Count underCount(under);
    for (QWidget* widget : { static_cast<QWidget*>(&scene.window), static_cast<QWidget*>(scene.card),
                             static_cast<QWidget*>(scene.fill) })
        widget->installEventFilter(&underCount);
    const int frames = scene.layer->frames();
    for (int frame = 0; frame < 5; ++frame) {
        scene.layer->refresh();
        QTest::qWait(20);
    }
    EXPECT_EQ(scene.layer->frames(), frames + 5);
    EXPECT_EQ(under, 0) << "nothing under it is repainted";
    EXPECT_EQ(scene.layer->underlays(), underlays) << "what lies beneath is kept";
}

TEST(OpaqueLayer, ANeighboursRepaintsLeaveTheCopyAlone)
{
    // A meter beside a spinner repaints their parent many times a second: none of that lies
    // under the layer, so its frames keep putting back the same copy.
    Scene scene(true);
    auto* neighbour = new PlainMark(scene.fill);
    neighbour->setGeometry(80, 60, 30, 30);
    neighbour->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    QTest::qWait(50);
    const int underlays = scene.layer->underlays();
    for (int frame = 0; frame < 5; ++frame) {
        neighbour->update();
        QTest::qWait(20);
        scene.layer->refresh();
        QTest::qWait(20);
    }
    EXPECT_EQ(scene.layer->underlays(), underlays);
}

TEST(OpaqueLayer, FramesOfOneBeatReachTheScreenTogether)
{
    // A second layer straight on the card, so that the two lie under different parents, with a
    // shade that changes at each frame; its plain twin is painted the toolkit's way.
    Scene layered(true);
    Scene plain(false);
    int shade = 0;
    const auto paintShade = [&shade](QPainter& painter) { painter.fillRect(QRect(4, 4, 22, 22), QColor(0, 0, shade, 128)); };
    auto* second = new OpaqueLayer(paintShade, layered.card);
    auto* plainSecond = new OpaqueLayer(paintShade, plain.card);
    for (QWidget* layer : { static_cast<QWidget*>(second), static_cast<QWidget*>(plainSecond) }) {
        layer->setGeometry(200, 120, 30, 30);
        layer->show();
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&layered.window));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain.window));
    QTest::qWait(50);

    RepaintCount repaints;
    for (QWidget* widget : std::initializer_list<QWidget*> { &layered.window, layered.card, layered.fill, layered.layer, second })
        widget->installEventFilter(&repaints);
    const int frames = second->frames();
    int ticks = 0;
    OnScreenTimer beat(&layered.window, OnScreenTimer::kMinimumIntervalMs, [&] {
        ++ticks;
        shade = (shade + 40) % 256;
        layered.layer->refresh();
        second->refresh();
    });
    beat.setWanted(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 5; }, 10'000));
    beat.setWanted(false);

    EXPECT_EQ(second->frames(), frames + ticks);
    EXPECT_EQ(repaints.events, 0) << "the toolkit repaints nothing, the layers' frames included";
    plainSecond->update();
    QTest::qWait(50);
    EXPECT_EQ(layered.shown(), plain.shown());
    const QRect area(second->mapTo(&layered.window, QPoint()), second->size());
    EXPECT_EQ(layered.window.screen()->grabWindow(layered.window.winId()).toImage().copy(area),
              plain.window.screen()->grabWindow(plain.window.winId()).toImage().copy(area))
        << "the last frame is on the screen";
}

TEST(OpaqueLayer, FramesAskedForBetweenBeatsWaitForTheNextBeat)
{
    Scene scene(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    QTest::qWait(50);
    int ticks = 0;
    OnScreenTimer beat(&scene.window, OnScreenTimer::kMinimumIntervalMs, [&] { ++ticks; });
    beat.setWanted(true);
    // A model's refreshes, faster than the beat and out of step with it.
    int refreshes = 0;
    QTimer model;
    QObject::connect(&model, &QTimer::timeout, [&] {
        ++refreshes;
        scene.layer->refresh();
    });
    const int frames = scene.layer->frames();
    model.start(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 8; }, 10'000));
    model.stop();
    const int ticked = ticks;
    beat.setWanted(false);
    EXPECT_GT(refreshes, ticked) << "the refreshes outnumber the beats";
    EXPECT_LE(scene.layer->frames() - frames, ticked + 1) << "at most one frame a beat";

    // Without a beat running a refresh is painted after the event under way.
    const int before = scene.layer->frames();
    scene.layer->refresh();
    QTest::qWait(20);
    EXPECT_EQ(scene.layer->frames(), before + 1);
}

TEST(OpaqueLayer, OneOutOfSightAsksNothingOfTheWindowUntilItComesBack)
{
    Scene scene(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    QTest::qWait(50);
    scene.layer->move(200, 30); // past the fill's edge, as a row scrolled out of the page
    QTest::qWait(50);
    ASSERT_TRUE(scene.layer->visibleRegion().isEmpty());

    RepaintCount count;
    scene.window.installEventFilter(&count);
    const int frames = scene.layer->frames();
    for (int frame = 0; frame < 5; ++frame) {
        scene.layer->refresh();
        QTest::qWait(20);
    }
    EXPECT_EQ(count.events, 0) << "no repaint of the window for a layer nobody sees";
    EXPECT_EQ(scene.layer->frames(), frames);

    scene.window.removeEventFilter(&count);
    scene.layer->move(40, 30);
    QTest::qWait(50);
    scene.layer->refresh();
    QTest::qWait(20);
    EXPECT_EQ(scene.layer->frames(), frames + 1) << "back in sight, its frames are painted again";
}
