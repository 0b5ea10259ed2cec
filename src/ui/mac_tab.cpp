/*
 * Gives each page its title and symbol, finds a page by title or index, and picks the first page
 * from the launch arguments. The lookups by page all read one table, indexed by the enum's value.
 */
#include "ui/mac_tab.h"

#include "wire/decimal_text.h"

#include <algorithm>

namespace quillon {
namespace {

struct TabInfo {
    std::string_view title;
    std::string_view symbol;
};

// Rows must follow the order of MacTab. A surplus row does not compile, but a missing one would
// leave the last page with an empty title and symbol.
constexpr std::array<TabInfo, kAllMacTabs.size()> kInfo { {
    { "Phones", "iphone.gen3.radiowaves.left.and.right" },
    { "Receive", "laptopcomputer.and.arrow.down" },
    { "Music & Pool", "music.note.list" },
    { "Party", "party.popper.fill" },
    { "Recordings", "waveform.badge.mic" },
    { "Settings", "gearshape.fill" },
    { "Party room", "person.3.fill" },
} };

const TabInfo& info(MacTab tab)
{
    return kInfo[static_cast<size_t>(tab)];
}

} // namespace

std::string_view rawValue(MacTab tab)
{
    return info(tab).title;
}

std::string_view sidebarSymbol(MacTab tab)
{
    return info(tab).symbol;
}

std::optional<MacTab> macTabFromTitle(std::string_view title)
{
    const auto found = std::find_if(kAllMacTabs.begin(), kAllMacTabs.end(),
                                    [title](MacTab tab) { return rawValue(tab) == title; });
    if (found == kAllMacTabs.end())
        return std::nullopt;
    return *found;
}

std::optional<MacTab> macTabFromIndex(int64_t index)
{
    // Checked while still signed, as a negative index would turn into a huge size_t.
    if (index < 0 || index >= static_cast<int64_t>(kAllMacTabs.size()))
        return std::nullopt;
    return kAllMacTabs[static_cast<size_t>(index)];
}

MacTab initialTab(const std::vector<std::string>& arguments)
{
    const auto flag = std::find(arguments.begin(), arguments.end(), "-tab");
    if (flag == arguments.end() || std::next(flag) == arguments.end())
        return MacTab::speakers;
    // "-tab 3" opens Party; "-tab 9" parses but is out of range, so it ends at Phones like text
    // that is no number.
    const auto index = parseDecimalInteger(*std::next(flag));
    if (!index)
        return MacTab::speakers;
    return macTabFromIndex(*index).value_or(MacTab::speakers);
}

} // namespace quillon
