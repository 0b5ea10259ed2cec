// The settings file store as its busiest readers use it: the sync layer reads "eco_flags" on
// every tick and datagram. A read is timed against a plain map lookup of the same text, 100 of
// each per round; the look that takes in hand edits, which the owner makes once a second, is
// timed on its own.

#include <benchmark/benchmark.h>

#include "support/paired_timing.h"
#include "platform/linux/json_file_settings_store.h"
#include "support/temp_folder.h"

#include <map>
#include <optional>
#include <string>

namespace {

using namespace quillon;

constexpr int kReadsPerRound = 100;

// A settings file as the program leaves it once a few pages were used.
void fill(JsonFileSettingsStore& store)
{
    store.setText("eco_flags", "clock, state, audio_v2, rooms");
    store.setText("eco_device_id", "0123456789abcdef");
    store.setTextList("rx.trusted", { "Kitchen", "Phone (AB-1)" });
    store.setNumberList("rx.eq", { 0, 1.5, -2, 0, 3 });
    store.setFlag("rx.dnd", false);
    store.setInteger("rx.delay", 40);
}

void settingsRead(benchmark::State& state)
{
    test::TempFolder dir;
    JsonFileSettingsStore store(dir.path() / "settings.json");
    fill(store);
    const std::map<std::string, std::string> floor { { "eco_flags", "clock, state, audio_v2, rooms" },
                                                     { "eco_device_id", "0123456789abcdef" } };
    bench::PairedTiming timing;
    for (auto _ : state) {
        const double seconds = timing.run(
            [&] {
                for (int i = 0; i < kReadsPerRound; ++i) {
                    std::optional<std::string> flags = store.text("eco_flags");
                    benchmark::DoNotOptimize(flags);
                }
            },
            [&] {
                for (int i = 0; i < kReadsPerRound; ++i) {
                    const auto it = floor.find("eco_flags");
                    std::optional<std::string> flags = it == floor.end() ? std::nullopt : std::optional(it->second);
                    benchmark::DoNotOptimize(flags);
                }
            });
        state.SetIterationTime(seconds);
    }
    timing.report(state, "read100", "map100");
    state.SetLabel("100 reads per round against 100 map lookups");
}
BENCHMARK(settingsRead)->UseManualTime();

void settingsLook(benchmark::State& state)
{
    test::TempFolder dir;
    JsonFileSettingsStore store(dir.path() / "settings.json");
    fill(store);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.outsideEdits());
    state.SetLabel("nothing edited");
}
BENCHMARK(settingsLook);

} // namespace

BENCHMARK_MAIN();
