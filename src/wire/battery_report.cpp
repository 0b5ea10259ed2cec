/*
 * Turns battery, charging flag and optional detail into one line of text and back.
 */
#include "wire/battery_report.h"

#include "wire/decimal_text.h"
#include "wire/eco_base36.h"
#include "wire/utf8_text.h"

#include <vector>

namespace quillon {

std::optional<std::string> BatteryReport::encode() const
{
    if (!battery)
        return std::nullopt;
    std::string text = std::to_string(*battery) + (charging ? ",1" : ",0");
    if (detail)
        text += '|' + *detail;
    return text;
}

std::string BatteryReport::hostInformation(int64_t percent, bool charging, std::string_view name)
{
    // encode returns nothing only without a battery; one is set here, so the result can be
    // dereferenced.
    return *BatteryReport { percent, charging, truncatedToUTF8Bytes(name, kMaxNameBytes) }.encode();
}

BatteryReport BatteryReport::parse(std::string_view text)
{
    // Without a bar, find gives npos and substr takes the whole text. ",80,,1" loses its empty
    // pieces and reads as 80, charging; a detail keeps any further bars.
    const size_t bar = text.find('|');
    std::vector<std::string_view> numbers;
    for (const std::string_view piece : Eco::splitFields(text.substr(0, bar), ','))
        if (!piece.empty())
            numbers.push_back(piece);
    BatteryReport report;
    if (!numbers.empty())
        report.battery = parseDecimalInteger(numbers[0]);
    report.charging = numbers.size() > 1 && numbers[1] == "1";
    if (bar != std::string_view::npos)
        report.detail = std::string(text.substr(bar + 1));
    return report;
}

} // namespace quillon
