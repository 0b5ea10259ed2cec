// Any bytes as the settings file. The store never throws, a file that is not a JSON object leaves
// the defaults, every typed reading either gives the stored value or falls back, and a write
// after such a file still saves and reads back, with the file kept aside first, byte for byte.
#include "platform/linux/json_file_settings_store.h"

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

const std::filesystem::path& settingsPath()
{
    static const std::filesystem::path path = [] {
        const auto folder = std::filesystem::temp_directory_path() / ("quillon-settings-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        return folder / "settings.json";
    }();
    return path;
}

// The exact reading integer() owes a stored number, or none.
std::optional<int64_t> expectedInteger(const nlohmann::json& value)
{
    if (value.is_number_unsigned()) {
        const auto n = value.get<uint64_t>();
        return n <= uint64_t(std::numeric_limits<int64_t>::max()) ? std::optional<int64_t>(int64_t(n)) : std::nullopt;
    }
    if (value.is_number_integer())
        return value.get<int64_t>();
    return std::nullopt; // floats are judged by the store's own rule
}

void readEverything(const quillon::SettingsStore& store, const std::string& key)
{
    store.flag(key);
    store.looseFlag(key);
    store.integer(key);
    store.number(key);
    store.looseNumber(key);
    store.text(key);
    store.textList(key);
    store.numberList(key);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path& path = settingsPath();
    std::filesystem::remove(path);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const nlohmann::json parsed = nlohmann::json::parse(data, data + size, nullptr, false);

    quillon::JsonFileSettingsStore store(path);
    for (const std::string key : { "k", "eco_flags", "rx.trusted", "micEnabled", "" }) {
        readEverything(store, key);
        const bool stored = parsed.is_object() && parsed.contains(key);
        if (!stored) {
            check(!store.flag(key) && !store.integer(key) && !store.text(key) && !store.textList(key));
            continue;
        }
        const nlohmann::json& value = parsed.at(key);
        check(store.flag(key).has_value() == value.is_boolean());
        check(store.text(key).has_value() == value.is_string());
        check(store.number(key).has_value() == value.is_number());
        if (value.is_number_integer())
            check(store.integer(key) == expectedInteger(value));
    }

    // A write still lands, whatever was in the file.
    store.setText("k", "after");
    check(store.text("k") == std::optional<std::string>("after"));
    quillon::JsonFileSettingsStore reread(path);
    check(reread.text("k") == std::optional<std::string>("after"));

    // What the store could not use was kept aside before that write, once; blank is nothing.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const bool unusable = !parsed.is_object() && input.find_first_not_of(" \t\r\n") != std::string::npos;
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
        if (!entry.path().filename().string().starts_with("settings.json.broken-"))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        check(std::string(std::istreambuf_iterator<char>(in), {}) == input);
        std::filesystem::remove(entry.path()); // the next input starts from a clean folder
        ++kept;
    }
    check(kept == (unusable ? 1 : 0));
    return 0;
}
