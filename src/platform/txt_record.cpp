/*
 * Walks the record string by string, checking each length against what is left before its bytes
 * are taken, and collects the entries into a map.
 */
#include "platform/txt_record.h"

#include <cstdint>

namespace quillon {

TxtItems decodeTxtRecord(std::string_view record)
{
    TxtItems items;
    size_t at = 0;
    while (at < record.size()) {
        // The cast keeps a length above 127 from turning negative where char is signed.
        const size_t length = static_cast<uint8_t>(record[at]);
        ++at;
        if (length > record.size() - at)
            return {};
        const std::string_view entry = record.substr(at, length);
        at += length;
        const size_t equals = entry.find('=');
        const std::string_view key = entry.substr(0, equals);
        if (key.empty())
            continue;
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : entry.substr(equals + 1);
        items.try_emplace(std::string(key), value); // a repeated key keeps its first value
    }
    return items;
}

} // namespace quillon
