// Control datagram framing, the text helpers and every payload parser on arbitrary bytes. The
// first byte is the byte limit for truncatedToUTF8Bytes; the rest is the datagram.
#include "wire/battery_report.h"
#include "wire/control_datagram.h"
#include "wire/delay_answer.h"
#include "wire/now_playing_title.h"
#include "wire/play_request.h"
#include "wire/playback_status.h"
#include "wire/pool_song_row.h"
#include "wire/utf8_text.h"

#include <unicode/ustring.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// ICU's own judgement, to hold ours against.
bool icuAcceptsUTF8(const std::string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    return status != U_INVALID_CHAR_FOUND && status != U_ILLEGAL_CHAR_FOUND;
}

// Whatever a payload parser reads, its encoder writes so that the parser reads it again alike.
void checkPayloads(std::string_view text)
{
    using namespace quillon;
    const PlayRequest request = PlayRequest::parse(text);
    require(PlayRequest::parse(request.encode()) == request);
    require(trimmedHorizontalSpace(request.name) == request.name);

    if (const auto answer = DelayAnswer::parse(text))
        require(DelayAnswer::parse(answer->encode()) == answer);

    const PlaybackStatus status = PlaybackStatus::parse(text);
    require(PlaybackStatus::parse(status.encode()) == status);

    const BatteryReport report = BatteryReport::parse(text);
    if (const auto encoded = report.encode())
        require(BatteryReport::parse(*encoded) == report);

    if (const auto row = PoolSongRow::parse(text)) {
        require(!row->songId.empty() && !row->title.empty() && row->songId.find('|') == std::string::npos);
        require(PoolSongRow::parse(row->encode()) == row);
    }

    const NowPlayingTitle title = NowPlayingTitle::parse(text);
    require(NowPlayingTitle::parse(title.encode()) == title && title.encode() == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using quillon::ControlDatagram;
    if (size == 0)
        return 0;
    const size_t limit = data[0];
    const std::span<const uint8_t> datagram(data + 1, size - 1);

    const std::optional<ControlDatagram> parsed = ControlDatagram::parse(datagram);
    require(parsed.has_value() == ControlDatagram::isControl(datagram));
    if (!parsed)
        return 0;
    require(parsed->type == datagram[4]);
    require(icuAcceptsUTF8(parsed->text));
    require(parsed->text.empty() || (parsed->text.front() != '\0' && parsed->text.back() != '\0'));
    // Each byte of the window yields at most one U+FFFD of three bytes.
    require(parsed->text.size() <= 3 * ControlDatagram::kMaxTextBytes);
    checkPayloads(parsed->text);

    const std::string cut = quillon::truncatedToUTF8Bytes(parsed->text, limit);
    require(cut.size() <= limit && parsed->text.compare(0, cut.size(), cut) == 0);
    require(icuAcceptsUTF8(cut));

    // What a sender writes, a receiver reads back unchanged when it fits.
    if (parsed->text.size() <= ControlDatagram::kMaxTextBytes) {
        const std::optional<ControlDatagram> again =
            ControlDatagram::parse(ControlDatagram::encode(parsed->type, parsed->text));
        require(again && again->type == parsed->type && again->text == parsed->text);
    }
    // Valid text is never changed by the repair, and both judge validity alike.
    const std::string raw(reinterpret_cast<const char*>(data + 1), size - 1);
    require(quillon::isValidUTF8(raw) == icuAcceptsUTF8(raw));
    if (icuAcceptsUTF8(raw))
        require(quillon::repairedUTF8(raw) == raw);
    return 0;
}
