// Control datagram framing and the text helpers on arbitrary bytes. The first byte is the
// byte limit for truncatedToUTF8Bytes; the rest is the datagram.
#include "wire/control_datagram.h"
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
