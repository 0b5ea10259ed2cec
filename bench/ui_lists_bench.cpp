// The longest lists of the window: the Music & Pool page with a full pool (600 songs) and the
// party-room page of a room of 249 members (100 queued songs, 600 in the pool), on Qt's
// offscreen platform inside a scroll area of the window's smallest page size.
//
// openMusicPage, openRoomPage: building the page and showing it until its first frame is
// painted and its layouts have settled (eight more rounds of events), paired with the same
// page over an empty pool or a room of one (the floor), in thread CPU time. heap_kb is what the
// opened page holds on the heap (malloc's bytes in use after those rounds, less before it was
// built).
//
// updateMusicPage, updateRoomPage: one phone retitles one song (a 250th member joins the room,
// or leaves it again) while the page is open, until the page has shown it; paired with the
// same change on the floor page.

#include <benchmark/benchmark.h>

#include "eco/eco_room_manager.h"
#include "eco/eco_room_values.h"
#include "models/mac_model.h"
#include "support/led_room.h"
#include "support/model_fixture.h"
#include "support/paired_timing.h"
#include "ui/model_watch.h"
#include "ui/music_panel.h"
#include "ui/room_panel.h"
#include "ui/window_registry.h"
#include "wire/control_type.h"

#include <QApplication>
#include <QScrollArea>

#include <malloc.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace quillon;
using bench::PairedTiming;

constexpr size_t kPoolSongs = MacModel::kMaxPoolSongs;
constexpr size_t kMembers = EcoRoomManager::kMaxMembers;
constexpr size_t kQueued = EcoRoomManager::kMaxQueue;
constexpr int kPhones = 20;
constexpr size_t kVisitor = 4000; // the member that comes and goes

std::string phoneIp(size_t i)
{
    return "10.0." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 2);
}

std::string songId(size_t i)
{
    char id[8];
    std::snprintf(id, sizeof id, "%06zx", i);
    return id;
}

std::string memberId(size_t i)
{
    char id[8];
    std::snprintf(id, sizeof id, "p%03zx", i % 4096);
    return id;
}

void runModelWatches(QWidget& window)
{
    for (ModelWatch* watch : window.findChildren<ModelWatch*>())
        watch->flush();
}

// Handles events until the page under `window` has painted its first frame.
class FirstFrame : public QObject {
public:
    static void await(QWidget& window, QWidget& page)
    {
        FirstFrame seen;
        page.installEventFilter(&seen);
        window.show();
        for (int round = 0; round < 1000 && !seen.m_painted; ++round)
            QCoreApplication::processEvents();
        // A list laid out after the first frame grows in the next ones, up the page's layouts.
        for (int round = 0; round < 8; ++round)
            QCoreApplication::processEvents();
        page.removeEventFilter(&seen);
        if (!seen.m_painted)
            std::fprintf(stderr, "ui_lists_bench: no frame painted\n");
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted = true;
        return false;
    }

private:
    bool m_painted = false;
};

// A desktop's models in virtual time with `songs` pool songs and, when `members` is not 0, a
// room it leads with that many members and `queued` songs in the queue.
struct Desk {
    Desk(size_t songs, size_t members, size_t queued)
        : model(fixture.makeModel())
    {
        model->setLivePeers([] { return std::vector<EcoSync::PeerCaps> {}; });
        for (size_t i = 0; i < songs; ++i)
            offer(i, "Song " + std::to_string(i) + " from a long night of records");
        if (members == 0)
            return;
        room = std::make_unique<bench::LedRoom>(*model, fixture.time);
        for (size_t i = 1; i < members; ++i)
            join(i);
        for (size_t i = 0; i < queued && i < songs; ++i)
            room->engine->requestQueueOp(EcoRoom::ownerId(phoneIp(i % kPhones)), songId(i), 'a');
        fixture.time.runReady();
    }

    void offer(size_t i, const std::string& title)
    {
        model->handleControl(ControlType::poolSong, songId(i) + "|" + title, phoneIp(i % kPhones), 8765);
    }

    void join(size_t i) { room->join(memberId(i), "Guest phone number " + std::to_string(i), phoneIp(100 + i)); }

    test::ModelFixture fixture;
    std::shared_ptr<MacModel> model;
    std::unique_ptr<bench::LedRoom> room;
    WindowRegistry windows;
};

using MakePage = std::function<QWidget*(Desk&)>;

QWidget* musicPage(Desk& desk)
{
    return new MusicPanel(*desk.model);
}

QWidget* roomPage(Desk& desk)
{
    return new RoomPanel(*desk.model, desk.model->room(), desk.windows);
}

// The page in a scroll area of the smallest page size, shown until its first frame.
struct OpenPage {
    OpenPage(Desk& desk, const MakePage& make)
    {
        area.setWidgetResizable(true);
        area.resize(860 - 200, 600);
        page = make(desk);
        area.setWidget(page);
        FirstFrame::await(area, *page);
    }

    QScrollArea area;
    QWidget* page; // owned by `area`
};

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void open(benchmark::State& state, const MakePage& make, Desk& full, Desk& floor)
{
    PairedTiming timing;
    double heapKb = 0;
    for (auto _ : state) {
        size_t grown = 0;
        const double seconds = timing.run(
            [&] {
                const size_t before = heapInUse();
                OpenPage page(full, make);
                grown = heapInUse() - before;
            },
            [&] { OpenPage page(floor, make); });
        heapKb = static_cast<double>(grown) / 1024;
        state.SetIterationTime(seconds);
    }
    timing.report(state, "open", "floor");
    state.counters["heap_kb"] = heapKb;
}

void update(benchmark::State& state, const MakePage& make, Desk& full, Desk& floor,
            const std::function<void(Desk&, size_t)>& change)
{
    OpenPage fullPage(full, make);
    OpenPage floorPage(floor, make);
    PairedTiming timing;
    size_t round = 0;
    for (auto _ : state) {
        ++round;
        const double seconds = timing.run(
            [&] {
                change(full, round);
                runModelWatches(fullPage.area);
                QCoreApplication::processEvents();
            },
            [&] {
                change(floor, round);
                runModelWatches(floorPage.area);
                QCoreApplication::processEvents();
            });
        state.SetIterationTime(seconds);
    }
    timing.report(state, "update", "floor");
}

Desk& musicDesk()
{
    static Desk desk(kPoolSongs, 0, 0);
    return desk;
}
Desk& emptyMusicDesk()
{
    static Desk desk(0, 0, 0);
    return desk;
}
Desk& roomDesk()
{
    // One place left, for the member that comes and goes.
    static Desk desk(kPoolSongs, kMembers - 1, kQueued);
    return desk;
}
Desk& smallRoomDesk()
{
    static Desk desk(0, 1, 0);
    return desk;
}

void openMusicPage(benchmark::State& state)
{
    open(state, musicPage, musicDesk(), emptyMusicDesk());
}
BENCHMARK(openMusicPage)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void openRoomPage(benchmark::State& state)
{
    open(state, roomPage, roomDesk(), smallRoomDesk());
}
BENCHMARK(openRoomPage)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void updateMusicPage(benchmark::State& state)
{
    // A song in the middle of the pool (the first on the floor page) gets a new title.
    update(state, musicPage, musicDesk(), emptyMusicDesk(), [](Desk& desk, size_t round) {
        desk.offer(desk.model->songs().empty() ? 0 : kPoolSongs / 2, "Retitled " + std::to_string(round));
    });
}
BENCHMARK(updateMusicPage)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

void updateRoomPage(benchmark::State& state)
{
    // One more member joins, then the leader removes it again: the roster changes at its end.
    update(state, roomPage, roomDesk(), smallRoomDesk(), [](Desk& desk, size_t round) {
        if (round % 2)
            desk.join(kVisitor);
        else
            desk.room->engine->kick(memberId(kVisitor));
        desk.fixture.time.runReady();
    });
}
BENCHMARK(updateRoomPage)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
