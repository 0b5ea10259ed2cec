#pragma once

#include <nlohmann/json.hpp>

#include "platform/mutex.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// Typed key/value settings (flag, integer, number, text, text list, number list).
// Backends store JSON values; the typed readings live here once. Safe from any thread as long
// as the backend's read and write are.
//
// Two kinds of reading: the strict ones return a value only when the stored object has that
// type; the "loose" ones convert, as a settings reader of this kind usually does
// (a number or "yes" counts as a flag, a numeric text as a number).
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    bool contains(const std::string& key) const;
    std::optional<bool> flag(const std::string& key) const;
    // The loose reading, none when the key is missing or holds what it cannot convert (a list).
    std::optional<bool> looseFlag(const std::string& key) const;
    std::optional<int64_t> integer(const std::string& key) const;
    std::optional<double> number(const std::string& key) const;
    // The loose reading, none when the key is missing or holds no number, flag or numeric text.
    std::optional<double> looseNumber(const std::string& key) const;
    std::optional<std::string> text(const std::string& key) const;
    std::optional<std::vector<std::string>> textList(const std::string& key) const;
    std::optional<std::vector<double>> numberList(const std::string& key) const;

    void setFlag(const std::string& key, bool value);
    void setInteger(const std::string& key, int64_t value);
    void setNumber(const std::string& key, double value);
    void setText(const std::string& key, const std::string& value);
    void setTextList(const std::string& key, const std::vector<std::string>& value);
    void setNumberList(const std::string& key, const std::vector<double>& value);
    void remove(const std::string& key);

    // How many edits made from outside this program (by hand, to the backend's file) the store
    // has taken in so far, looking for a new one first; reads never look, so an edit reaches
    // them through this call. A change of the count tells the owner to read its settings again.
    // Stores that change only through this interface stay at 0.
    virtual uint64_t outsideEdits() const { return 0; }

    // Moves on with every change the store knows of: a write through this interface, or an
    // outside edit once taken in. What is derived from the settings is derived again only when
    // this moved, so that a reader on a fast timer costs nothing while nobody edits.
    uint64_t revision() const { return m_revision.load(std::memory_order_acquire); }

    // What the user must hear of about their settings, each said once, oldest first, as texts
    // for a person: a file that could not be read or saved (the backend's), a key that holds a
    // value of another type than its reader expects. Taken by the one owner that shows them.
    std::vector<std::string> takeProblems();
    // For readers: `key` holds a value that is not `expected` ("a whole number"), so it reads
    // as its default. Said once for each value a key holds.
    void noteUnusable(const std::string& key, std::string_view expected) const;

protected:
    // For a backend that has taken in an outside edit (or a test's own writes).
    void noteChange() const { m_revision.fetch_add(1, std::memory_order_acq_rel); }

    // The stored value, or null when the key is missing.
    virtual nlohmann::json read(const std::string& key) const = 0;
    // Stores the value; a null value removes the key.
    virtual void write(const std::string& key, nlohmann::json value) = 0;

    // The backend's own problems since the last call (see takeProblems()).
    virtual std::vector<std::string> takeStoreProblems() { return {}; }

private:
    void change(const std::string& key, nlohmann::json value);

    mutable std::atomic<uint64_t> m_revision { 0 };
    mutable Mutex m_problemsLock;
    mutable std::vector<std::string> m_problems GUARDED_BY(m_problemsLock);
    // The unusable value last said of each key, as JSON text.
    mutable std::map<std::string, std::string> m_unusable GUARDED_BY(m_problemsLock);
};

} // namespace quillon
