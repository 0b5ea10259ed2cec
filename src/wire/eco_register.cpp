#include "wire/eco_register.h"

#include "wire/eco_base36.h"
#include "wire/eco_crc32.h"
#include "wire/utf8_text.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace quillon::Eco {
namespace {

constexpr size_t kMaxVersionDigits = 6;
constexpr size_t kMaxValueCharacters = 36;
constexpr size_t kMaxTextBytes = 60;

// A register value: 1 to 36 user-perceived characters of well-formed UTF-8. Ill-formed bytes
// never arrive from the network (the framing repairs them), so they are refused, not guessed.
bool isValue(std::string_view value)
{
    const std::optional<size_t> characters = graphemeCount(value);
    return characters && *characters >= 1 && *characters <= kMaxValueCharacters;
}

} // namespace

std::optional<std::string> Register::encode() const
{
    if (!isKey(key) || ver < 0 || !isId(writer) || value.find('|') != std::string::npos || !isValue(value))
        return std::nullopt;
    std::string version = base36(ver);
    if (version.size() > kMaxVersionDigits)
        return std::nullopt;
    std::string text = key + '|' + version + '|' + writer + '|' + value;
    if (text.size() > kMaxTextBytes)
        return std::nullopt;
    return text;
}

std::optional<Register> Register::parse(std::string_view text)
{
    const auto fields = splitFields(text);
    if (fields.size() != 4 || !isKey(fields[0]) || !isBase36(fields[1], kMaxVersionDigits) || !isId(fields[2])
        || !isValue(fields[3]))
        return std::nullopt;
    return Register { std::string(fields[0]), *decodeBase36(fields[1]), std::string(fields[2]), std::string(fields[3]) };
}

std::string registerDigest(std::span<const Register> registers)
{
    std::vector<const Register*> sorted;
    sorted.reserve(registers.size());
    for (const Register& item : registers)
        sorted.push_back(&item);
    // Keys are unique in a store; the tie-breaks only keep the digest order-free if they are not.
    std::sort(sorted.begin(), sorted.end(), [](const Register* a, const Register* b) {
        return std::tie(a->key, a->ver, a->writer) < std::tie(b->key, b->ver, b->writer);
    });
    std::string joined;
    for (const Register* item : sorted) {
        if (!joined.empty())
            joined += ',';
        joined += item->key + ':' + base36(item->ver) + ':' + item->writer;
    }
    return base36(crc32(joined));
}

} // namespace quillon::Eco
