// The pages whose meters move, as a user leaves them open for an evening: the Phones page while
// the desktop's sound goes to 8 phones (the hero card's meter and symbol), the Receive page while
// 8 phones play here (the header's meter and the rows' levels), and the tray's window with both.
// Each runs beside the same models with the main window on the Settings page, where nothing
// moves: windows of 2 s, page and floor alternating, main-thread CPU time (the whole program is
// this thread: the models run in virtual time). Every 100 ms the phones playing here send 100 ms
// of a tone and the receiver model takes their levels, in both runs alike. The phones' packets
// are encoded before the runs: that work is theirs, not the program's.
//
// page_pct and floor_pct are % of one core (mean over the windows), page_per_floor their ratio,
// extra_pct what the moving page adds. On Qt's offscreen platform unless QT_QPA_PLATFORM says
// otherwise (scripts/bench.sh runs it on the X server of scripts/services.sh when it can).

#include <benchmark/benchmark.h>

#include "audio/mac_receiver.h"
#include "models/mac_model.h"
#include "models/receiver_model.h"
#include "support/fake_workspace.h"
#include "support/model_fixture.h"
#include "support/opus_tone.h"
#include "ui/main_window_view.h"
#include "ui/mac_tab.h"
#include "ui/menu_view.h"
#include "ui/window_registry.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <time.h>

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

enum class Scene { phones, receive, tray };

// The models on fakes: the desktop's sound streaming to 8 phones, or 8 phones playing here.
struct Desk {
    explicit Desk(Scene scene)
        : model(fixture.makeModel())
    {
        model->discovery().start();
        const bool streaming = scene != Scene::receive;
        const bool receiving = scene != Scene::phones;
        for (int i = 0; i < kPhones; ++i) {
            const std::string name = "Phone " + std::to_string(i);
            const std::string ip = "10.0.1." + std::to_string(i + 2);
            fixture.discover(name, ip, 8765, { { "name", name } });
            if (receiving)
                model->rx().accept(IncomingRequest { ip, 8765, name, "music", fixture.time.now() }, false);
            ips.push_back(ip);
        }
        if (streaming) {
            for (const auto& device : model->discovery().devices())
                model->toggleSelection(device);
            model->toggleStreaming();
        }
        fixture.time.runReady();
        if (!receiving)
            ips.clear();
        // A second of the tone, whole cycles of it, played round.
        test::OpusTone tone { 440, 0.5f };
        for (int i = 0; i < 100; ++i)
            packets.push_back(tone.nextPacket());
    }

    // 100 ms of every playing phone's tone, rendered, and the levels the model shows; the views
    // take them as they do in the program, at their next frame.
    void play()
    {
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

void moving(benchmark::State& state, Scene scene)
{
    Desk desk(scene);
    test::FakeWorkspace workspace;
    WindowRegistry windows;
    MainWindowView window(*desk.model, desk.model->rx(), workspace, windows, [] { return false; }, { "quillon" });
    window.resize(960, 700);
    MenuView menu(*desk.model, windows, workspace);
    const auto show = [&](bool page) {
        window.setTab(page && scene != Scene::tray ? (scene == Scene::phones ? MacTab::speakers : MacTab::receive)
                                                  : MacTab::settings);
        menu.setVisible(page && scene == Scene::tray);
        window.show();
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
    moving(state, Scene::phones);
}
BENCHMARK(BM_StreamingPhonesPage)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ReceivingReceivePage(benchmark::State& state)
{
    moving(state, Scene::receive);
}
BENCHMARK(BM_ReceivingReceivePage)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_BothTrayWindow(benchmark::State& state)
{
    moving(state, Scene::tray);
}
BENCHMARK(BM_BothTrayWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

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
