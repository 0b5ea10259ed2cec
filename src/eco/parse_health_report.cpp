/*
 * Splits the report into records and their fields, drops the records that fail the field count or
 * the round-trip check, and collects the others in a map keyed by address.
 */
#include "eco/parse_health_report.h"

#include "wire/decimal_text.h"
#include "wire/eco_base36.h"

namespace quillon {

std::map<std::string, EcoPeerHealth> parseHealthReport(std::string_view text)
{
    std::map<std::string, EcoPeerHealth> records;
    for (const std::string_view piece : Eco::splitFields(text, ';')) {
        if (piece.empty())
            continue;
        const auto fields = Eco::splitFields(piece, ':');
        if (fields.size() != 8)
            continue;
        const std::optional<int64_t> rttUs = parseDecimalInteger(fields[1]);
        if (!rttUs)
            continue;
        // Indexes up to 7 are valid because the field count was checked above.
        const auto number = [&](size_t i) { return parseDecimalInteger(fields[i]).value_or(0); };
        EcoPeerHealth health;
        health.ip = std::string(fields[0]);
        health.rttMs = *rttUs / 1000; // truncates toward zero
        health.lossPermille = number(2);
        // The field counts tenths of a millisecond, so 25 becomes 2.5; dividing as integers would
        // lose the half.
        health.jitterMs = static_cast<double>(number(3)) / 10.0;
        health.bufMs = number(4);
        health.clockOffsetUs = number(5);
        health.clockStable = fields[6] == "1";
        health.skewPpm = number(7);
        records.insert_or_assign(health.ip, std::move(health));
    }
    return records;
}

} // namespace quillon
