/*
 * Turns the small text files of each supply folder into battery descriptions. sources() first goes
 * through all supplies, noting whether an adapter is online and collecting the batteries, and only
 * then describes them, because a battery's power state depends on adapters that may sort after it.
 * An attribute that is missing or malformed reads as none, and what depends on it falls back or
 * stays unset. Only the root path is kept between calls.
 */
#include "platform/linux/sysfs_power_source.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string_view>

namespace quillon {

namespace fs = std::filesystem;

namespace {

// The first line of an attribute file, without its line break; none when it cannot be read.
std::optional<std::string> attribute(const fs::path& supply, const char* name)
{
    std::ifstream file(supply / name);
    std::string line;
    if (!file || !std::getline(file, line))
        return std::nullopt;
    // getline removes just the line feed; a trailing blank left here would fail the exact
    // comparisons and the full-length number parse.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    return line;
}

std::optional<int64_t> integerAttribute(const fs::path& supply, const char* name)
{
    const auto text = attribute(supply, name);
    if (!text)
        return std::nullopt;
    int64_t value = 0;
    const char* end = text->data() + text->size();
    const auto [rest, error] = std::from_chars(text->data(), end, value);
    // The whole text must be a number: "42%" stops at the percent sign and is refused, as are
    // empty text and values beyond 64 bits.
    if (error != std::errc() || rest != end)
        return std::nullopt;
    return value;
}

bool isAdapter(std::string_view type)
{
    return type == "Mains" || type == "USB";
}

bool isBattery(std::string_view type)
{
    return type == "Battery" || type == "UPS";
}

// Capacity now and at full, in the first pair of units the supply gives.
void readCapacity(const fs::path& supply, PowerSource::Description& description)
{
    if (const auto percent = integerAttribute(supply, "capacity")) {
        description.currentCapacity = *percent;
        description.maxCapacity = 100;
        return;
    }
    for (const auto& [now, full] : { std::pair { "energy_now", "energy_full" }, std::pair { "charge_now", "charge_full" } }) {
        const auto current = integerAttribute(supply, now);
        const auto maximum = integerAttribute(supply, full);
        // Both halves must come from the same pair, since energy and charge differ in unit.
        if (current && maximum) {
            description.currentCapacity = current;
            description.maxCapacity = maximum;
            return;
        }
    }
}

} // namespace

SysfsPowerSource::SysfsPowerSource(fs::path root)
    : m_root(std::move(root))
{
}

std::optional<std::vector<PowerSource::Description>> SysfsPowerSource::sources() const
{
    std::error_code error;
    // A root that cannot be opened gives no value, while an empty one gives an empty list.
    fs::directory_iterator entries(m_root, error);
    if (error)
        return std::nullopt;
    std::vector<fs::path> supplies;
    for (const auto& entry : entries)
        supplies.push_back(entry.path());
    // Directory iteration has no specified order.
    std::sort(supplies.begin(), supplies.end());

    bool anyAdapter = false;
    bool adapterOnline = false;
    std::vector<fs::path> batteries;
    for (const auto& supply : supplies) {
        const std::string type = attribute(supply, "type").value_or("");
        if (isAdapter(type)) {
            // An adapter without a readable "online" does not count, so the battery status can
            // still decide.
            if (const auto online = integerAttribute(supply, "online")) {
                anyAdapter = true;
                adapterOnline = adapterOnline || *online != 0;
            }
        } else if (isBattery(type) && attribute(supply, "scope") != "Device"
                   && integerAttribute(supply, "present").value_or(1) != 0) {
            // A missing "scope" differs from "Device" and a missing "present" counts as 1, so such
            // batteries are kept.
            batteries.push_back(supply);
        }
    }

    std::vector<Description> result;
    for (const auto& battery : batteries) {
        Description description;
        readCapacity(battery, description);
        const std::string status = attribute(battery, "status").value_or("");
        if (status == "Charging")
            description.isCharging = true;
        else if (status == "Discharging")
            description.isCharging = false;
        // Adapters outrank the status: "Full" with every adapter offline still gives "Battery
        // Power".
        if (anyAdapter)
            description.powerSourceState = adapterOnline ? "AC Power" : "Battery Power";
        else if (status == "Charging" || status == "Full" || status == "Not charging")
            description.powerSourceState = "AC Power";
        else if (status == "Discharging")
            description.powerSourceState = "Battery Power";
        result.push_back(std::move(description));
    }
    return result;
}

} // namespace quillon
