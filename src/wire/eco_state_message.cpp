/*
 * Turns a StateMessage into its text and back. Encoding picks the form by the variant's
 * alternative, parsing by the first field and the field count. Both directions hold a digest to
 * the same limits, so a message that breaks them is neither written nor accepted.
 */
#include "wire/eco_state_message.h"

#include "wire/eco_base36.h"

#include <algorithm>

namespace quillon::Eco {
namespace {

constexpr size_t kMaxDigestDigits = 8;
constexpr int kMaxCount = 64;

bool isDigest(const StateMessage::Digest& digest)
{
    return isBase36(digest.digest, kMaxDigestDigits) && digest.count >= 0 && digest.count <= kMaxCount;
}

// One or more decimal digits worth 0 to 64; leading zeros are allowed, so stop at the value,
// not at the length.
std::optional<int> parseCount(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > kMaxCount)
            return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<std::string> StateMessage::encode() const
{
    if (const auto* digest = std::get_if<Digest>(&message)) {
        if (!isDigest(*digest))
            return std::nullopt;
        return "d|" + digest->digest + '|' + std::to_string(digest->count);
    }
    if (const auto* pull = std::get_if<Pull>(&message)) {
        // An empty pull is refused too, so the pop_back below always has a trailing comma to
        // remove: keys a and b build "r|a,b," and then "r|a,b".
        if (pull->keys.empty() || !std::all_of(pull->keys.begin(), pull->keys.end(), [](const std::string& key) { return isKey(key); }))
            return std::nullopt;
        std::string text = "r|";
        for (const std::string& key : pull->keys)
            text += key + ',';
        text.pop_back();
        return text;
    }
    return "r|*";
}

std::optional<StateMessage> parseStateMessage(std::string_view text)
{
    const auto fields = splitFields(text);
    if (fields[0] == "d" && fields.size() == 3) {
        const auto count = parseCount(fields[2]);
        if (!isBase36(fields[1], kMaxDigestDigits) || !count)
            return std::nullopt;
        return StateMessage { StateMessage::Digest { std::string(fields[1]), *count } };
    }
    if (fields[0] == "r" && fields.size() == 2) {
        // Tested before the key split, so that "*" means everything and is not checked as a key.
        if (fields[1] == "*")
            return StateMessage { StateMessage::PullAll {} };
        StateMessage::Pull pull;
        // One bad key rejects the whole pull; no partial list is returned.
        for (std::string_view key : splitFields(fields[1], ',')) {
            if (!isKey(key))
                return std::nullopt;
            pull.keys.emplace_back(key);
        }
        return StateMessage { std::move(pull) };
    }
    return std::nullopt;
}

} // namespace quillon::Eco
