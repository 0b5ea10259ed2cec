/*
 * Builds and reads the links that carry a room code. build() starts from a code that is valid as
 * it stands and appends the usable items. parse() goes the other way: it trims and bounds the
 * text, splits head from query, strips a known base, normalises the code and then applies the
 * query items. A bad code rejects the whole link, while a bad item costs only itself.
 */
#include "eco/eco_room_join_link.h"

#include "eco/eco_room_values.h"
#include "platform/ascii_text.h"
#include "wire/decimal_text.h"
#include "wire/eco_base36.h"
#include "wire/utf8_text.h"

#include <vector>

#ifndef QUILLON_JOIN_HOST
#error "QUILLON_JOIN_HOST names the maker's web host of join links"
#endif

namespace quillon::EcoRoom {
namespace {

constexpr std::string_view kWebHost = QUILLON_JOIN_HOST;
constexpr std::string_view kWebPath = "/get/r/";

// Plain ASCII ranges keep the result independent of the locale, and bytes of multi-byte characters
// fall outside them and get escaped.
bool isFormSafe(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'
        || c == '*' || c == '_';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = asciiLowercased(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A query value: "+" read as a space, then the percent escapes; nothing for a broken escape or
// bytes that are not UTF-8.
std::optional<std::string> formDecode(std::string_view value)
{
    std::string bytes;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '+') {
            bytes.push_back(' ');
        } else if (c != '%') {
            bytes.push_back(c);
        } else {
            // An escape cut short by the end of the value counts as -1, like a wrong digit. "%4A"
            // gives 4 * 16 + 10 = 74, the letter "J".
            const int high = i + 1 < value.size() ? hexValue(value[i + 1]) : -1;
            const int low = i + 2 < value.size() ? hexValue(value[i + 2]) : -1;
            if (high < 0 || low < 0)
                return std::nullopt;
            bytes.push_back(static_cast<char>(high * 16 + low));
            // Skips the two digits; the loop's own step passes the "%".
            i += 2;
        }
    }
    // Checked only on the finished bytes, since one character can span several escapes, as in
    // "%C3%A9".
    if (!isValidUTF8(bytes))
        return std::nullopt;
    return bytes;
}

// The code part of the head (the text before the query): behind a known base, or the head
// itself when it may be a bare code.
std::optional<std::string_view> codePart(std::string_view text, std::string_view head)
{
    // The lowered copy serves only to find the base. The result is cut from the head itself and
    // keeps its letter case; the offsets agree because ASCII lowercasing keeps the length.
    const std::string lowered = asciiLowercased(head);
    const std::string web = asciiLowercased(JoinLink::webBase());
    const std::string wwwWeb = asciiLowercased("https://www." + std::string(kWebHost) + std::string(kWebPath));
    for (std::string_view base : { std::string_view(web), std::string_view(wwwWeb), JoinLink::kAppBase }) {
        if (std::string_view(lowered).starts_with(base))
            return head.substr(base.size());
    }
    // Without a known base, a query, slash or colon marks some other link rather than a bare code.
    // A bare code followed by "?ip=" is therefore refused too.
    if (text.find('?') != std::string_view::npos || head.find_first_of("/:") != std::string_view::npos)
        return std::nullopt;
    return head;
}

// Later items override earlier ones, but an invalid "ip" or "p" leaves the earlier value in place.
// Only the value is form-decoded; the key must match as written.
void applyQueryItem(JoinLink& link, std::string_view item)
{
    // Without "=" the whole item is the key and its value is empty.
    const size_t equals = item.find('=');
    const std::string_view key = item.substr(0, equals);
    const std::optional<std::string> value =
        formDecode(equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1));
    if (!value)
        return;
    if (key == "ip") {
        if (isValidIPv4(*value))
            link.ip = *value;
    } else if (key == "p") {
        const std::optional<int64_t> port = parseDecimalInteger(*value);
        // The range is tested before the cast, which would turn 65536 into 0.
        if (port && *port > 0 && *port < 65536)
            link.port = static_cast<uint16_t>(*port);
    } else if (key == "n") {
        std::string name = sanitizeName(*value, kMaxNameBytes);
        // A name that cleans to nothing also clears an earlier one, so the field is never present
        // but empty.
        if (name.empty())
            link.name.reset();
        else
            link.name = std::move(name);
    }
}

} // namespace

std::string JoinLink::webBase()
{
    return "https://" + std::string(kWebHost) + std::string(kWebPath);
}

std::optional<std::string> JoinLink::build(std::string_view code, std::optional<std::string_view> ip,
                                           std::optional<int> port, std::optional<std::string_view> name,
                                           bool useAppScheme)
{
    if (!isValidCode(code))
        return std::nullopt;
    std::vector<std::string> items;
    if (ip && isValidIPv4(*ip))
        items.push_back("ip=" + formEncode(*ip));
    if (port && *port >= 1 && *port <= 65535)
        items.push_back("p=" + std::to_string(*port));
    // Blankness is judged before cleaning: a name of separators only gives an empty "n=".
    if (name && !isBlank(*name))
        items.push_back("n=" + formEncode(sanitizeName(*name, kMaxNameBytes)));
    std::string text = (useAppScheme ? std::string(kAppBase) : webBase()) + std::string(code);
    // The first item present takes "?", whichever it is, and the others take "&".
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "?" : "&") + items[i];
    return text;
}

std::optional<JoinLink> JoinLink::parse(std::string_view typed)
{
    const std::string text = trimWhiteSpace(typed);
    const std::optional<size_t> characters = graphemeCount(text);
    if (!characters || *characters == 0 || *characters > kMaxTypedCharacters)
        return std::nullopt;

    const std::string_view whole(text);
    const size_t question = whole.find('?');
    std::string_view head;
    std::string_view query;
    if (question != std::string_view::npos) {
        head = whole.substr(0, question);
        const std::string_view rest = whole.substr(question + 1);
        // The fragment is cut off here and, for text without a query, from the head below.
        query = rest.substr(0, rest.find('#'));
    } else {
        head = whole.substr(0, whole.find('#'));
    }

    std::optional<std::string_view> part = codePart(whole, head);
    if (!part)
        return std::nullopt;
    // Lets a link end in slashes after the code. A bare code with a slash was already refused by
    // codePart().
    while (part->ends_with('/'))
        part->remove_suffix(1);
    std::optional<std::string> code = normalizeCode(*part);
    if (!code)
        return std::nullopt;

    JoinLink link { std::move(*code), std::nullopt, std::nullopt, std::nullopt };
    if (!query.empty()) {
        for (std::string_view item : Eco::splitFields(query, '&'))
            applyQueryItem(link, item);
    }
    return link;
}

std::string formEncode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // Byte by byte: every byte of a multi-byte character is escaped, which is what escaping the
    // character's UTF-8 form gives.
    for (char c : text) {
        if (c == ' ') {
            encoded.push_back('+');
        } else if (isFormSafe(c)) {
            encoded.push_back(c);
        } else {
            // A plain char may be signed; without the cast a byte such as 0xC3 could shift to a
            // negative index. As 195 it gives "C" and "3".
            const auto byte = static_cast<uint8_t>(c);
            encoded.push_back('%');
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

} // namespace quillon::EcoRoom
