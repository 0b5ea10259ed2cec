#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::EcoRoom {

// One entry of the shared song queue: the song's owner id and its song id.
struct QueueItem {
    std::string owner;  // 4 characters, see isOwnerId
    std::string songId; // 6 lower-case hexadecimal characters

    bool operator==(const QueueItem&) const = default;
};

// A member's queue request to the leader ("H"). Wire text: owner|songId|op, 13 bytes.
struct QueueOp {
    std::string owner;
    std::string songId;
    char op = 'a'; // a (add at the end), n (play next), r (remove)

    bool operator==(const QueueOp&) const = default;
};

// One piece of a queue broadcast ("I"). Wire text: ver|index/total|items, the numbers in
// base-36 and the items joined by ",", each owner and song id run together (10 characters).
struct QueueChunk {
    int64_t ver = 0;
    int index = 1; // 1-based
    int total = 1; // at most 26 when read
    std::vector<QueueItem> items; // 0 to 4

    bool operator==(const QueueChunk&) const = default;
};

inline constexpr size_t kMaxQueueSent = 100; // items a broadcast carries
inline constexpr size_t kItemsPerChunk = 4;

std::optional<std::string> encodeQueueOp(const QueueOp& op);
std::optional<QueueOp> parseQueueOp(std::string_view text);

// Nothing when the version is negative or an item breaks its rule.
std::optional<std::string> encodeQueueChunk(const QueueChunk& chunk);
std::optional<QueueChunk> parseQueueChunk(std::string_view text);

// The chunk texts carrying the first 100 items, 4 to a chunk; an empty queue gives one chunk
// without items, so the result is never empty. `ver` must be at least 0 and the items valid.
std::vector<std::string> encodeQueueChunks(int64_t ver, std::span<const QueueItem> queue);

} // namespace quillon::EcoRoom
