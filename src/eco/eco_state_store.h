#pragma once

#include "platform/clock.h"
#include "platform/mutex.h"
#include "wire/eco_register.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// The replicated registers of the device-sync layer, in memory only: last writer wins (higher
// version, then the greater writer id), at most 64 keys, and a deletion is a tombstone value
// "~" that is forgotten 600 s after it was stored.
//
// Called from the main thread (messages) and the sync tick (prune, digest); one lock guards both
// tables and nothing outside the store is called while it is held except the clock. Tombstone
// ages are kept on the monotonic clock, so a step of the wall clock neither keeps a deletion
// for good nor drops it early.
class EcoStateStore {
public:
    static constexpr size_t kMaxKeys = 64;
    static constexpr int64_t kTombstoneUs = 600'000'000;
    static constexpr std::string_view kTombstone = "~";

    // The digest over every register (tombstones included) and their number, read together.
    struct Summary {
        std::string digest;
        size_t count = 0;
    };

    explicit EcoStateStore(const Clock& clock); // not owned; must outlive the store

    // True when the register was taken: a valid key and writer, and a newer version than the
    // stored one (or a new key while fewer than 64 are held).
    bool merge(const Eco::Register& reg);
    // The stored register, tombstones included.
    std::optional<Eco::Register> get(std::string_view key) const;
    // The stored value; none for an absent key or a tombstone.
    std::optional<std::string> value(std::string_view key) const;
    // The registers of the listed keys in list order (absent keys skipped, repeats kept), or
    // with no keys every register sorted by key.
    std::vector<Eco::Register> registers(std::span<const std::string> keys = {}) const;
    // Forgets every tombstone stored more than 600 s ago.
    void prune();
    Summary summary() const;

private:
    const Clock& m_clock; // not owned
    mutable Mutex m_lock;
    std::map<std::string, Eco::Register, std::less<>> m_regs GUARDED_BY(m_lock);
    std::map<std::string, int64_t, std::less<>> m_deletedAt GUARDED_BY(m_lock); // uptime µs; exactly the tombstoned keys
};

} // namespace quillon
