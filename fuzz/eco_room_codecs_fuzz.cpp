// Every room text parser and value rule on arbitrary input. What parses must encode (where its
// values allow) to a text that parses back to the same record, names as the encoder cleans them.
#include "eco/eco_room_announce.h"
#include "eco/eco_room_join.h"
#include "eco/eco_room_leave.h"
#include "eco/eco_room_member_record.h"
#include "eco/eco_room_queue.h"
#include "eco/eco_room_values.h"
#include "eco/eco_room_welcome.h"
#include "wire/eco_base36.h"
#include "wire/utf8_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

namespace Eco = quillon::Eco;
namespace EcoRoom = quillon::EcoRoom;

// Aborts instead of using assert, so the checks still run in builds that define NDEBUG and a
// failed one ends the run as a crash.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// A parsed record with a name encodes, and reads back with the name cleaned.
template <typename Record>
void checkNamedRoundTrip(Record record, bool mustEncode)
{
    // Encoding comes before the name is cleaned below, so the encoder gets the name just as it was
    // parsed and has to do the cleaning itself.
    const auto text = record.encode();
    check(text.has_value() || !mustEncode);
    if (!text)
        return;
    record.name = EcoRoom::sanitizeName(record.name, EcoRoom::kMaxNameBytes);
    // An empty optional never equals a record, so a text that fails to parse is caught here too.
    check(Record::parse(*text) == record);
}

void checkValueRules(std::string_view text)
{
    if (const auto code = EcoRoom::normalizeCode(text))
        check(EcoRoom::isValidCode(*code) && EcoRoom::normalizeCode(*code) == code);

    const std::string name = EcoRoom::sanitizeName(text, EcoRoom::kMaxNameBytes);
    check(name.size() <= EcoRoom::kMaxNameBytes && quillon::isValidUTF8(name));
    check(std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<uint8_t>(c);
        return c == '|' || c == ',' || byte < 0x20 || byte == 0x7F;
    }));
    // A second cleaning may shorten the name again, so this asks for a prefix and not for
    // equality.
    check(name.starts_with(EcoRoom::sanitizeName(name, EcoRoom::kMaxNameBytes))); // only trailing spaces go

    check(EcoRoom::isOwnerId(EcoRoom::ownerId(text)));

    auto ids = Eco::splitFields(text, ',');
    const int64_t digest = EcoRoom::rosterDigest(ids);
    check(digest >= 0 && digest < (int64_t { 1 } << 30));
    // The digest must not depend on the order of the ids, so the reversed list has to give the
    // same number.
    std::reverse(ids.begin(), ids.end());
    check(EcoRoom::rosterDigest(ids) == digest);

    // Inputs shorter than eight bytes leave the remaining bytes zero: three bytes of text set
    // three bytes of the seed.
    uint64_t bits = 0;
    std::memcpy(&bits, text.data(), std::min(text.size(), sizeof bits));
    const std::string made = EcoRoom::makeCode(bits);
    check(EcoRoom::isValidCode(made) && EcoRoom::normalizeCode(made) == made);
}

void checkQueueChunk(const EcoRoom::QueueChunk& chunk)
{
    // If the encoder refuses a parsed chunk, value() throws, and the uncaught exception ends the
    // run just as a failed check does.
    check(EcoRoom::parseQueueChunk(EcoRoom::encodeQueueChunk(chunk).value()) == chunk);
    // Without items, the modulo below would divide by zero.
    if (chunk.items.empty())
        return;
    // A queue made of the chunk's items, repeated past the 100 that a broadcast carries.
    std::vector<EcoRoom::QueueItem> queue;
    // The index varies the overshoot: three items and index 2 give 102 entries, cycling 0, 1, 2, 0
    // and so on, while index 0 gives exactly 100.
    for (size_t i = 0; queue.size() < 100 + static_cast<size_t>(chunk.index); ++i)
        queue.push_back(chunk.items[i % chunk.items.size()]);
    const auto texts = EcoRoom::encodeQueueChunks(chunk.ver, queue);
    std::vector<EcoRoom::QueueItem> carried;
    for (const std::string& text : texts) {
        const auto piece = EcoRoom::parseQueueChunk(text);
        // Each piece must state the number of texts really produced.
        check(piece && piece->ver == chunk.ver && piece->total == static_cast<int>(texts.size()));
        carried.insert(carried.end(), piece->items.begin(), piece->items.end());
    }
    // The queue holds at least 100 entries here, so this only cuts and never pads.
    queue.resize(100);
    check(carried == queue);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkValueRules(text);

    if (const auto join = EcoRoom::Join::parse(text))
        checkNamedRoundTrip(*join, true);
    if (const auto member = EcoRoom::Member::parse(text))
        checkNamedRoundTrip(*member, true);
    // A count above 999 can parse, but the encoder may then refuse it; if it does encode, the
    // round trip must still hold.
    if (const auto announce = EcoRoom::Announce::parse(text))
        checkNamedRoundTrip(*announce, announce->count <= 999);
    if (const auto welcome = EcoRoom::parseWelcome(text))
        check(EcoRoom::parseWelcome(EcoRoom::encodeWelcome(*welcome).value()) == welcome);
    if (const auto leave = EcoRoom::parseLeave(text))
        check(EcoRoom::parseLeave(EcoRoom::encodeLeave(*leave).value()) == leave);
    if (const auto op = EcoRoom::parseQueueOp(text))
        check(EcoRoom::parseQueueOp(EcoRoom::encodeQueueOp(*op).value()) == op);
    if (const auto chunk = EcoRoom::parseQueueChunk(text))
        checkQueueChunk(*chunk);
    return 0;
}
