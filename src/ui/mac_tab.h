#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// The pages of the main window, in their order; the index is what "-tab" selects. A page's
// identity (and title) is its raw value.
enum class MacTab { speakers, receive, music, party, recordings, settings, room };

inline constexpr std::array kAllMacTabs { MacTab::speakers, MacTab::receive,    MacTab::music, MacTab::party,
                                          MacTab::recordings, MacTab::settings, MacTab::room };

std::string_view rawValue(MacTab tab);
std::string_view sidebarSymbol(MacTab tab);
// Exact match of the raw value; any other text gives no page.
std::optional<MacTab> macTabFromTitle(std::string_view title);
std::optional<MacTab> macTabFromIndex(int64_t index);

// The first page from the launch arguments: the argument after the first "-tab", a whole
// decimal number 0 to 6; Phones otherwise.
MacTab initialTab(const std::vector<std::string>& arguments);

} // namespace quillon
