/*
 * Translates between stored JSON values and typed settings. A reading fetches its entry with
 * read(), checks the JSON type and answers none when it doesn't fit; the loose readings convert
 * some other types first. The setters and remove() go through change(). Complaints about unusable
 * entries collect under m_problemsLock until takeProblems() hands them over.
 */
#include "platform/settings_store.h"

#include "platform/ascii_text.h"
#include "platform/mutex_lock.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace quillon {
namespace {

// The number that the whole of `text` spells, as strtod reads it (also "nan" and "inf").
std::optional<double> wholeNumber(const std::string& text)
{
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it can't use, so `end` must have reached the terminator:
    // "12" passes, "12px" doesn't. Empty text needs its own check, because there `end` is at the
    // terminator too.
    if (text.empty() || end == nullptr || *end != '\0')
        return std::nullopt;
    return number;
}

} // namespace

bool SettingsStore::contains(const std::string& key) const
{
    // Null stands for a missing entry, which is also what remove() writes.
    return !read(key).is_null();
}

std::optional<bool> SettingsStore::flag(const std::string& key) const
{
    const nlohmann::json value = read(key);
    if (!value.is_boolean())
        return std::nullopt;
    return value.get<bool>();
}

std::optional<bool> SettingsStore::looseFlag(const std::string& key) const
{
    const nlohmann::json value = read(key);
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0.0;
    if (value.is_string()) {
        const std::string text = asciiLowercased(value.get<std::string>());
        if (text == "true" || text == "yes")
            return true;
        // Text that spells no number reads as false, not as none: "no" and "off" give false, "0"
        // false, "2" true.
        const std::optional<double> number = wholeNumber(text);
        return number && *number != 0.0;
    }
    return std::nullopt;
}

std::optional<int64_t> SettingsStore::integer(const std::string& key) const
{
    const nlohmann::json value = read(key);
    // Must come before is_number_integer(), which is true for unsigned values as well.
    if (value.is_number_unsigned()) {
        // Past the int64 range a stored whole number has no integer reading (it would wrap).
        const auto n = value.get<uint64_t>();
        return n <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::optional<int64_t>(static_cast<int64_t>(n))
                                                                              : std::nullopt;
    }
    if (value.is_number_integer())
        return value.get<int64_t>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 3.0 reads as 3, while 3.5 has no integer reading. The bound lies below 2^63 (about
        // 9.22e18), so the cast can't overflow.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.0e18)
            return static_cast<int64_t>(number);
    }
    return std::nullopt;
}

std::optional<double> SettingsStore::number(const std::string& key) const
{
    const nlohmann::json value = read(key);
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

std::optional<double> SettingsStore::looseNumber(const std::string& key) const
{
    const nlohmann::json value = read(key);
    if (value.is_number())
        return value.get<double>();
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_string()) {
        const std::optional<double> number = wholeNumber(value.get<std::string>());
        // Unlike looseFlag(), this refuses the texts "nan" and "inf", which wholeNumber() lets
        // through.
        if (number && std::isfinite(*number))
            return *number;
    }
    return std::nullopt;
}

std::optional<std::string> SettingsStore::text(const std::string& key) const
{
    const nlohmann::json value = read(key);
    if (!value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

std::optional<std::vector<std::string>> SettingsStore::textList(const std::string& key) const
{
    const nlohmann::json value = read(key);
    if (!value.is_array())
        return std::nullopt;
    std::vector<std::string> result;
    for (const auto& element : value) {
        // One element of another type makes the whole list unusable; an empty array is a valid
        // empty list.
        if (!element.is_string())
            return std::nullopt;
        result.push_back(element.get<std::string>());
    }
    return result;
}

std::optional<std::vector<double>> SettingsStore::numberList(const std::string& key) const
{
    const nlohmann::json value = read(key);
    if (!value.is_array())
        return std::nullopt;
    std::vector<double> result;
    for (const auto& element : value) {
        // Whole numbers are accepted too and become doubles.
        if (!element.is_number())
            return std::nullopt;
        result.push_back(element.get<double>());
    }
    return result;
}

std::vector<std::string> SettingsStore::takeProblems()
{
    // The store's own problems come first and are fetched before the lock is taken. Only
    // m_problems is emptied below: m_unusable stays, so an entry already reported isn't reported
    // again while it is unchanged.
    std::vector<std::string> problems = takeStoreProblems();
    MutexLock lock(m_problemsLock);
    problems.insert(problems.end(), m_problems.begin(), m_problems.end());
    m_problems.clear();
    return problems;
}

void SettingsStore::noteUnusable(const std::string& key, std::string_view expected) const
{
    // With `replace`, invalid UTF-8 becomes a replacement character where dump() would otherwise
    // throw. Other characters stay unescaped, so one may span several bytes.
    std::string stored = read(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // A long list is named by its start, cut between whole characters.
    size_t shownLength = 40;
    if (stored.size() > shownLength) {
        // Bytes of the form 10xxxxxx continue a character. If a two-byte "é" starts at byte 39,
        // byte 40 is such a byte and the cut moves back to 39.
        while ((static_cast<unsigned char>(stored[shownLength]) & 0xC0) == 0x80)
            --shownLength;
    }
    const std::string shown = stored.size() > shownLength ? stored.substr(0, shownLength) + "…" : stored;
    MutexLock lock(m_problemsLock);
    // A new key starts with an empty string, which equals no dump: even an empty text dumps as two
    // quotes. The full dump is compared, not the shortened one, so an edit past the cut is
    // reported anew.
    std::string& said = m_unusable[key];
    if (said == stored)
        return;
    said = std::move(stored);
    m_problems.push_back("The setting \"" + key + "\" holds " + shown + " where Quillon expects " + std::string(expected)
                         + ": it uses the default until the setting is changed.");
}

void SettingsStore::change(const std::string& key, nlohmann::json value)
{
    // Stored first and noted second: the other way round, whoever reacts to the note could still
    // read the old value.
    write(key, std::move(value));
    noteChange();
}

void SettingsStore::setFlag(const std::string& key, bool value) { change(key, value); }
void SettingsStore::setInteger(const std::string& key, int64_t value) { change(key, value); }
void SettingsStore::setNumber(const std::string& key, double value) { change(key, value); }
void SettingsStore::setText(const std::string& key, const std::string& value) { change(key, value); }
void SettingsStore::setTextList(const std::string& key, const std::vector<std::string>& value) { change(key, value); }
void SettingsStore::setNumberList(const std::string& key, const std::vector<double>& value) { change(key, value); }
void SettingsStore::remove(const std::string& key) { change(key, nullptr); }

} // namespace quillon
