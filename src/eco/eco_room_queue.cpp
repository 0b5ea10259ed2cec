/*
 * Converts queue requests and queue broadcasts to and from wire text. A broadcast is cut into
 * numbered chunks that share one version and one total. Parsing is all or nothing: one malformed
 * number or item rejects the whole text. encodeQueueChunk checks only the version and the items,
 * so its caller must keep index, total and item count within what parseQueueChunk accepts, as
 * encodeQueueChunks does.
 */
#include "eco/eco_room_queue.h"

#include "eco/eco_room_values.h"
#include "wire/eco_base36.h"

#include <algorithm>
#include <cassert>

namespace quillon::EcoRoom {
namespace {

constexpr size_t kVersionDigits = 6;
// The 100 items of a full broadcast fill 25 chunks of 4, so this leaves room for one more.
constexpr int kMaxChunks = 26;
constexpr size_t kOwnerLength = 4;
constexpr size_t kItemLength = 10;

bool isValidItem(const QueueItem& item)
{
    return isOwnerId(item.owner) && isValidSongId(item.songId);
}

std::optional<QueueItem> parseItem(std::string_view text)
{
    // The length is checked first because substr throws when its start lies past the end of the
    // text.
    if (text.size() != kItemLength)
        return std::nullopt;
    QueueItem item { std::string(text.substr(0, kOwnerLength)), std::string(text.substr(kOwnerLength)) };
    if (!isValidItem(item))
        return std::nullopt;
    return item;
}

} // namespace

std::optional<std::string> encodeQueueOp(const QueueOp& op)
{
    if (!isOwnerId(op.owner) || !isValidSongId(op.songId) || !isQueueOp(op.op))
        return std::nullopt;
    return op.owner + '|' + op.songId + '|' + op.op;
}

std::optional<QueueOp> parseQueueOp(std::string_view text)
{
    const auto fields = Eco::splitFields(text);
    if (fields.size() != 3 || fields[2].size() != 1)
        return std::nullopt;
    QueueOp op { std::string(fields[0]), std::string(fields[1]), fields[2][0] };
    // Encoding the result applies the field rules, so both directions accept exactly the same
    // requests.
    if (!encodeQueueOp(op))
        return std::nullopt;
    return op;
}

std::optional<std::string> encodeQueueChunk(const QueueChunk& chunk)
{
    if (chunk.ver < 0 || !std::all_of(chunk.items.begin(), chunk.items.end(), isValidItem))
        return std::nullopt;
    std::string text = Eco::base36(chunk.ver) + '|' + Eco::base36(chunk.index) + '/' + Eco::base36(chunk.total) + '|';
    for (size_t i = 0; i < chunk.items.size(); ++i) {
        if (i > 0)
            text += ',';
        text += chunk.items[i].owner + chunk.items[i].songId;
    }
    return text;
}

std::optional<QueueChunk> parseQueueChunk(std::string_view text)
{
    const auto fields = Eco::splitFields(text);
    if (fields.size() != 3 || !Eco::isBase36(fields[0], kVersionDigits))
        return std::nullopt;
    const auto numbers = parseIndexAndTotal(fields[1]);
    if (!numbers)
        return std::nullopt;
    const auto [index, total] = *numbers;
    if (index < 1 || total < index || total > kMaxChunks)
        return std::nullopt;
    // Six base-36 digits reach 2,176,782,335, more than a signed 32-bit integer holds, so the
    // version must stay 64-bit.
    QueueChunk chunk { *Eco::decodeBase36(fields[0]), index, total, {} };
    // An empty queue arrives as a chunk with an empty last field, which is a valid result and not
    // a bad item.
    if (fields[2].empty())
        return chunk;
    const auto parts = Eco::splitFields(fields[2], ',');
    if (parts.size() > kItemsPerChunk)
        return std::nullopt;
    for (std::string_view part : parts) {
        auto item = parseItem(part);
        if (!item)
            return std::nullopt;
        chunk.items.push_back(std::move(*item));
    }
    return chunk;
}

std::vector<std::string> encodeQueueChunks(int64_t ver, std::span<const QueueItem> queue)
{
    const size_t sent = std::min(queue.size(), kMaxQueueSent);
    // Rounds up: 9 items give (9 + 3) / 4 = 3 chunks. No items give 0, raised to 1 so that an
    // empty queue is still announced.
    const int total = std::max<int>(1, static_cast<int>((sent + kItemsPerChunk - 1) / kItemsPerChunk));
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) {
        const size_t first = static_cast<size_t>(i) * kItemsPerChunk;
        // The last chunk takes what is left: with 9 items, the third starts at 8 and holds 1.
        // `first` never passes `sent`, so the unsigned subtraction cannot wrap.
        const size_t count = std::min(kItemsPerChunk, sent - first);
        const QueueChunk chunk { ver, i + 1, total, { queue.begin() + first, queue.begin() + first + count } };
        auto text = encodeQueueChunk(chunk);
        assert(text); // the engine queues only valid items and counts versions up from 0
        texts.push_back(text.value_or(std::string()));
    }
    return texts;
}

} // namespace quillon::EcoRoom
