#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// A phone's offer of one song to the pool, new or retitled: its song id, "|", the title.
struct PoolSongRow {
    std::string songId;
    std::string title;

    std::string encode() const;
    // Split at the first "|": the id before it as it stands, the title after it without the
    // spaces and tabs at its ends. Nothing without a "|" or when either part is empty.
    static std::optional<PoolSongRow> parse(std::string_view text);

    bool operator==(const PoolSongRow&) const = default;
};

} // namespace quillon
