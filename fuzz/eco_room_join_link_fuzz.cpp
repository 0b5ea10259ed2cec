// Join links on arbitrary input: typed text read as a link, and the input's lines used as the
// parts of a link to build. What is read holds only valid values and builds into a link (of
// both forms) that reads back the same; what is built reads back to what went in, names as the
// builder cleans them.
#include "eco/eco_room_join_link.h"
#include "eco/eco_room_values.h"
#include "wire/decimal_text.h"
#include "wire/eco_base36.h"
#include "wire/utf8_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

namespace EcoRoom = quillon::EcoRoom;
using EcoRoom::JoinLink;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The name a link carries once it has been built from `name` and read again.
std::optional<std::string> nameAfterRoundTrip(std::string_view name)
{
    const std::string once = EcoRoom::sanitizeName(name, EcoRoom::kMaxNameBytes);
    std::string twice = EcoRoom::sanitizeName(once, EcoRoom::kMaxNameBytes);
    if (twice.empty())
        return std::nullopt;
    return twice;
}

void checkEncoding(std::string_view text)
{
    const std::string encoded = EcoRoom::formEncode(text);
    check(std::all_of(encoded.begin(), encoded.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
            || std::string_view(".-*_+%").find(c) != std::string_view::npos;
    }));
}

void checkParsed(const JoinLink& link)
{
    check(EcoRoom::isValidCode(link.code));
    check(!link.ip || EcoRoom::isValidIPv4(*link.ip));
    check(!link.port || *link.port >= 1);
    if (link.name) {
        check(!link.name->empty() && link.name->size() <= EcoRoom::kMaxNameBytes && quillon::isValidUTF8(*link.name));
        check(link.name->starts_with(EcoRoom::sanitizeName(*link.name, EcoRoom::kMaxNameBytes)));
    }
    for (bool app : { true, false }) {
        const std::optional<std::string_view> ip = link.ip ? std::optional<std::string_view>(*link.ip) : std::nullopt;
        const std::optional<std::string_view> name =
            link.name ? std::optional<std::string_view>(*link.name) : std::nullopt;
        const std::optional<int> port = link.port ? std::optional<int>(*link.port) : std::nullopt;
        const std::optional<std::string> text = JoinLink::build(link.code, ip, port, name, app);
        check(text.has_value());
        JoinLink expected = link;
        if (link.name)
            expected.name = nameAfterRoundTrip(*link.name);
        check(JoinLink::parse(*text) == expected);
    }
}

// The input's first four lines as code, address, port and name.
void checkBuilt(std::string_view input)
{
    const auto lines = quillon::Eco::splitFields(input, '\n');
    const auto line = [&](size_t i) { return i < lines.size() ? std::optional(lines[i]) : std::nullopt; };
    const std::string_view code = line(0).value_or("");
    const std::optional<std::string_view> ip = line(1);
    std::optional<int> port;
    if (const auto portLine = line(2)) {
        if (const auto value = quillon::parseDecimalInteger(*portLine); value && *value >= -100000 && *value <= 100000)
            port = static_cast<int>(*value);
    }
    const std::optional<std::string_view> name = line(3);

    for (bool app : { true, false }) {
        const std::optional<std::string> text = JoinLink::build(code, ip, port, name, app);
        check(text.has_value() == EcoRoom::isValidCode(code));
        if (!text)
            continue;
        const std::optional<JoinLink> link = JoinLink::parse(*text);
        check(link.has_value());
        check(link->code == code);
        check(link->ip == (ip && EcoRoom::isValidIPv4(*ip) ? std::optional<std::string>(*ip) : std::nullopt));
        check(link->port == (port && *port >= 1 && *port <= 65535 ? std::optional<uint16_t>(*port) : std::nullopt));
        check(link->name == (name && !EcoRoom::isBlank(*name) ? nameAfterRoundTrip(*name) : std::nullopt));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkEncoding(text);
    if (const std::optional<JoinLink> link = JoinLink::parse(text))
        checkParsed(*link);
    checkBuilt(text);
    return 0;
}
