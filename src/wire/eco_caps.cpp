/*
 * Writes and reads capability messages. Parsing checks the shape first (field count, lengths,
 * platform letter, id) and only then reads the numbers. Encoding takes capability bits from 0 to
 * 2^32 - 1, whereas parsing can return negative ones, which encode refuses.
 */
#include "wire/eco_caps.h"

#include "wire/eco_base36.h"

#include <algorithm>
#include <charconv>

namespace quillon::Eco {
namespace {

constexpr std::string_view kPlatforms = "aimwth";
constexpr size_t kMaxCapsDigits = 8;
constexpr int64_t kMaxCaps = 0xFFFF'FFFF; // the most that 8 hexadecimal digits hold

bool isPlatform(char c)
{
    return c != 0 && kPlatforms.find(c) != std::string_view::npos;
}

// Reads `text` whole in `base` when every character passes `allowed`.
template<typename Number, typename Allowed>
std::optional<Number> readNumber(std::string_view text, int base, Allowed allowed)
{
    // from_chars alone would take a minus sign for a signed type and upper-case hexadecimal
    // letters; checking each character first shuts both out.
    if (text.empty() || !std::all_of(text.begin(), text.end(), allowed))
        return std::nullopt;
    Number value {};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool isDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLowerHexDigit(char c)
{
    return isDecimalDigit(c) || (c >= 'a' && c <= 'f');
}

} // namespace

std::optional<std::string> Caps::encode() const
{
    if (proto < 0 || proto > 99 || !isPlatform(plat) || caps < 0 || caps > kMaxCaps || !isId(id))
        return std::nullopt;
    char hex[16];
    // to_chars writes lower-case digits and no terminating zero, so the end pointer bounds the
    // text.
    const auto written = std::to_chars(hex, hex + sizeof hex, caps, 16).ptr;
    std::string text = std::to_string(proto) + '|' + plat + '|' + std::string(hex, written) + '|' + id;
    if (reply)
        text += "|r";
    return text;
}

std::optional<Caps> Caps::parse(std::string_view text)
{
    const auto fields = splitFields(text);
    if (fields.size() != 4 && fields.size() != 5)
        return std::nullopt;
    if (fields.size() == 5 && fields[4] != "r")
        return std::nullopt;
    // Two decimal digits at most keep proto within 0 to 99. An empty number field passes here and
    // is refused by readNumber.
    if (fields[0].size() > 2 || fields[1].size() != 1 || !isPlatform(fields[1][0])
        || fields[2].size() > kMaxCapsDigits || !isId(fields[3]))
        return std::nullopt;
    const auto proto = readNumber<int>(fields[0], 10, isDecimalDigit);
    const auto bits = readNumber<uint32_t>(fields[2], 16, isLowerHexDigit);
    if (!proto || !bits)
        return std::nullopt;
    // The low 32 bits as a signed number, as the phones write them.
    const int64_t caps = static_cast<int32_t>(*bits);
    // A fifth field has already been checked to be "r", so the count alone marks a reply.
    return Caps { *proto, fields[1][0], caps, std::string(fields[3]), fields.size() == 5 };
}

} // namespace quillon::Eco
