// Every device-sync text parser on arbitrary input. What parses must encode to a text that
// parses back to the same record.
#include "wire/eco_anchor.h"
#include "wire/eco_base36.h"
#include "wire/eco_caps.h"
#include "wire/eco_probe_text.h"
#include "wire/eco_register.h"
#include "wire/eco_state_message.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

namespace Eco = quillon::Eco;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// A parsed record encodes whenever `mustEncode`, and what it encodes parses back to itself.
template<typename Record, typename Parse>
void checkRoundTrip(const Record& record, Parse parse, bool mustEncode)
{
    const auto text = record.encode();
    check(text.has_value() || !mustEncode);
    if (text)
        check(parse(*text) == record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::string joined;
    for (std::string_view field : Eco::splitFields(text))
        joined.append(field).push_back('|');
    joined.pop_back();
    check(joined == text);

    if (const auto number = Eco::decodeBase36(text))
        check(*number >= 0 && Eco::decodeBase36(Eco::base36(*number)) == number);

    if (const auto anchor = Eco::Anchor::parse(text))
        checkRoundTrip(*anchor, Eco::Anchor::parse, true);
    // Negative bits ("80000000" and up) parse but are never sent.
    if (const auto caps = Eco::Caps::parse(text))
        checkRoundTrip(*caps, Eco::Caps::parse, caps->caps >= 0);
    // Dropping leading zeros of the version never lengthens the text, so a parsed text of
    // at most 60 bytes re-encodes.
    if (const auto reg = Eco::Register::parse(text))
        checkRoundTrip(*reg, Eco::Register::parse, text.size() <= 60);
    if (const auto message = Eco::parseStateMessage(text))
        checkRoundTrip(*message, Eco::parseStateMessage, true);

    if (const auto pair = Eco::parseIntPair(text))
        check(Eco::parseIntPair(Eco::base36((*pair)[0]) + '|' + Eco::base36((*pair)[1])) == pair);
    if (const auto quad = Eco::parseIntQuad(text)) {
        const auto encoded = Eco::encodeIntQuad(*quad);
        check(encoded && Eco::parseIntQuad(*encoded) == quad);
    }
    return 0;
}
