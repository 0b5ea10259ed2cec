// The pages where something moves, as a user leaves them open for an evening: the Phones page
// while the desktop's sound goes to 8 phones (the hero card's meter and symbol) or while no phone
// is found yet (a spinner and a pulse), the Receive page while 8 phones play here (the header's
// meter and the rows' levels), the tray's window with both, the Party room and Party pages and
// the big screen while the desktop's sound plays in a room of the 8 phones, and the Recordings
// page while a recording plays. Each runs beside the same models with the main window on the
// Settings page, where nothing moves: windows of 2 s, page and floor alternating, main-thread CPU
// time (the whole program is this thread: the models run in virtual time). Every 100 ms the
// phones playing here send 100 ms of a tone and the receiver model takes their levels, in both
// runs alike; in a room, virtual time moves on 100 ms too, so that the desktop's meter and the
// room's own timers run. The phones' packets are encoded before the runs: that work is theirs,
// not the program's.
//
// page_pct and floor_pct are % of one core (mean over the windows), page_per_floor their ratio,
// extra_pct what the moving page adds. On Qt's offscreen platform unless QT_QPA_PLATFORM says
// otherwise (scripts/bench.sh runs it on the X server of scripts/services.sh when it can).

#include <benchmark/benchmark.h>

#include "audio/mac_receiver.h"
#include "models/mac_model.h"
#include "models/receiver_model.h"
#include "support/fake_workspace.h"
#include "support/led_room.h"
#include "support/model_fixture.h"
#include "support/opus_tone.h"
#include "ui/display_view.h"
#include "ui/main_window_view.h"
#include "ui/mac_tab.h"
#include "ui/menu_view.h"
#include "ui/window_registry.h"
#include "wire/control_type.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quillon;

constexpr int kPhones = 8;
constexpr int kWindowMs = 2000;
constexpr int kWindows = 6; // of each, alternating
constexpr int kSettleMs = 500; // a page just shown lays itself out and paints whole: not measured

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// What the models do, and what the user looks at meanwhile.
struct Scene {
    enum class View { page, tray, display };

    bool streaming = false; // the desktop's sound to the phones
    bool receiving = false; // the phones play here
    bool found = true;      // else the phones are not found yet
    bool room = false;      // the phones are in a room the desktop leads, songs queued, one playing
    bool recording = false; // a recording plays
    View view = View::page;
    MacTab page = MacTab::settings; // in the main window, for View::page
};

constexpr int kQueued = 10;

// The models on fakes: the desktop's sound streaming to 8 phones, 8 phones playing here, or both.
struct Desk {
    explicit Desk(const Scene& scene)
        : model(fixture.makeModel())
        , moveTime(scene.room)
    {
        model->discovery().start();
        if (scene.room)
            room = std::make_unique<bench::LedRoom>(*model, fixture.time);
        for (int i = 0; i < kPhones && scene.found; ++i) {
            const std::string name = "Phone " + std::to_string(i);
            const std::string ip = "10.0.1." + std::to_string(i + 2);
            fixture.discover(name, ip, 8765, { { "name", name } });
            if (scene.receiving)
                model->rx().accept(IncomingRequest { ip, 8765, name, "music", fixture.time.now() }, false);
            if (scene.room) {
                room->join("p00" + std::to_string(i), name, ip);
                for (int song = 0; song < 3; ++song)
                    model->handleControl(ControlType::poolSong,
                                         songId(i, song) + "|Song " + std::to_string(song) + " of " + name, ip, 8765);
            }
            ips.push_back(ip);
        }
        if (scene.room) {
            for (int i = 0; i < kQueued; ++i)
                room->engine->requestQueueOp(EcoRoom::ownerId(ips[i % kPhones]), songId(i % kPhones, i / kPhones), 'a');
            model->handleControl(ControlType::title, "Blue in Green", ips[0], 8765);
        }
        if (scene.streaming) {
            for (const auto& device : model->discovery().devices())
                model->toggleSelection(device);
            model->toggleStreaming();
        }
        if (scene.recording) {
            const std::filesystem::path file = model->rx().recordingsFolder() / "Evening.m4a";
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file) << std::string(4096, 'x');
            fixture.audioFileInfo.durations[file.filename().string()] = 3600;
            model->rx().reloadRecordings();
            fixture.time.runReady();
            model->rx().togglePlayback(model->rx().recordings().front());
        }
        fixture.time.runReady();
        if (scene.recording && !model->rx().playing())
            std::fprintf(stderr, "ui_motion_bench: the recording does not play\n");
        if (!scene.receiving)
            ips.clear();
        // A second of the tone, whole cycles of it, played round.
        test::OpusTone tone { 440, 0.5f };
        for (int i = 0; i < 100; ++i)
            packets.push_back(tone.nextPacket());
    }

    // Six hexadecimal digits, as phones number their songs.
    static std::string songId(int phone, int song)
    {
        char id[8];
        std::snprintf(id, sizeof id, "%06x", phone * 16 + song);
        return id;
    }

    // 100 ms of every playing phone's tone, rendered, and the levels the model shows; the views
    // take them as they do in the program, at their next frame.
    void play()
    {
        if (moveTime)
            fixture.time.advance(std::chrono::milliseconds(100));
        for (const auto& ip : ips)
            for (int i = 0; i < 10; ++i, next = (next + 1) % packets.size())
                model->rx().receiver()->handleAudio(packets[next], ip);
        fixture.time.runReady();
        for (const auto& output : fixture.outputs.outputs())
            for (int i = 0; i < 10; ++i)
                output->pull(AudioFormat::kFrame);
        model->rx().tick();
    }

    test::ModelFixture fixture;
    std::shared_ptr<MacModel> model;
    std::unique_ptr<bench::LedRoom> room;
    bool moveTime;
    std::vector<std::string> ips;
    std::vector<std::vector<uint8_t>> packets;
    size_t next = 0;
};

double runWindow(Desk& desk)
{
    QTimer player;
    QObject::connect(&player, &QTimer::timeout, [&desk] { desk.play(); });
    player.start(100);
    QEventLoop settle;
    QTimer::singleShot(kSettleMs, &settle, &QEventLoop::quit);
    settle.exec();
    QEventLoop loop;
    QTimer::singleShot(kWindowMs, &loop, &QEventLoop::quit);
    const double start = threadCpuSeconds();
    loop.exec();
    return 100.0 * (threadCpuSeconds() - start) / (kWindowMs / 1000.0);
}

void moving(benchmark::State& state, const Scene& scene)
{
    Desk desk(scene);
    test::FakeWorkspace workspace;
    WindowRegistry windows;
    MainWindowView window(*desk.model, desk.model->rx(), workspace, windows, [] { return false; }, { "quillon" });
    window.resize(960, 700);
    MenuView menu(*desk.model, windows, workspace);
    DisplayView display(*desk.model, desk.model->room());
    display.resize(1280, 720);
    const auto show = [&](bool page) {
        window.setTab(page && scene.view == Scene::View::page ? scene.page : MacTab::settings);
        window.show();
        menu.setVisible(page && scene.view == Scene::View::tray);
        display.setVisible(page && scene.view == Scene::View::display);
        for (int round = 0; round < 20; ++round)
            QCoreApplication::processEvents();
    };

    for (auto _ : state) {
        std::vector<double> page;
        std::vector<double> floor;
        for (int i = 0; i < 2 * kWindows; ++i) {
            const bool onPage = (i % 4 == 0 || i % 4 == 3); // page, floor, floor, page, ...
            show(onPage);
            (onPage ? page : floor).push_back(runWindow(desk));
        }
        const auto mean = [](const std::vector<double>& values) {
            double sum = 0;
            for (double value : values)
                sum += value;
            return sum / static_cast<double>(values.size());
        };
        state.SetIterationTime(2.0 * kWindows * kWindowMs / 1000.0);
        state.counters["page_pct"] = mean(page);
        state.counters["floor_pct"] = mean(floor);
        state.counters["extra_pct"] = mean(page) - mean(floor);
        state.counters["page_per_floor"] = mean(page) / mean(floor);
    }
}

void BM_StreamingPhonesPage(benchmark::State& state)
{
    moving(state, { .streaming = true, .page = MacTab::speakers });
}
BENCHMARK(BM_StreamingPhonesPage)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ReceivingReceivePage(benchmark::State& state)
{
    moving(state, { .receiving = true, .page = MacTab::receive });
}
BENCHMARK(BM_ReceivingReceivePage)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_BothTrayWindow(benchmark::State& state)
{
    moving(state, { .streaming = true, .receiving = true, .view = Scene::View::tray });
}
BENCHMARK(BM_BothTrayWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_SearchingPhonesPage(benchmark::State& state)
{
    moving(state, { .found = false, .page = MacTab::speakers });
}
BENCHMARK(BM_SearchingPhonesPage)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_RoomPlayingRoomPage(benchmark::State& state)
{
    moving(state, { .streaming = true, .room = true, .page = MacTab::room });
}
BENCHMARK(BM_RoomPlayingRoomPage)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_RoomPlayingPartyPage(benchmark::State& state)
{
    moving(state, { .streaming = true, .room = true, .page = MacTab::party });
}
BENCHMARK(BM_RoomPlayingPartyPage)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_RoomPlayingBigScreen(benchmark::State& state)
{
    moving(state, { .streaming = true, .room = true, .view = Scene::View::display });
}
BENCHMARK(BM_RoomPlayingBigScreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_RecordingPlayingRecordingsPage(benchmark::State& state)
{
    moving(state, { .recording = true, .page = MacTab::recordings });
}
BENCHMARK(BM_RecordingPlayingRecordingsPage)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
