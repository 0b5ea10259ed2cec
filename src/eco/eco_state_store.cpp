/*
 * Holds the registers in one table and the storing time of each deletion in a second, which merge
 * and prune change together under the lock. Readers get copies, so results stay usable after the
 * lock is released.
 */
#include "eco/eco_state_store.h"

#include "platform/mutex_lock.h"
#include "wire/eco_base36.h"

#include <tuple>

namespace quillon {

EcoStateStore::EcoStateStore(const Clock& clock)
    : m_clock(clock)
{
}

bool EcoStateStore::merge(const Eco::Register& reg)
{
    if (!Eco::isKey(reg.key) || !Eco::isId(reg.writer))
        return false;
    MutexLock lock(m_lock);
    const auto it = m_regs.find(reg.key);
    // With version 5 by "b" stored, version 5 from "a" or again from "b" is refused, while version
    // 5 from "c" or version 6 from any writer is taken.
    if (it != m_regs.end()) {
        // Ids are ASCII, so text order is byte order.
        if (std::tie(reg.ver, reg.writer) <= std::tie(it->second.ver, it->second.writer))
            return false;
    } else if (m_regs.size() >= kMaxKeys) {
        // A full table still accepts updates of known keys. Tombstones count as held until prune
        // removes them.
        return false;
    }
    m_regs.insert_or_assign(reg.key, reg);
    // A newer tombstone restarts the age of the deletion, and a real value ends it, so prune
    // cannot drop a key that was set again.
    if (reg.value == kTombstone)
        m_deletedAt.insert_or_assign(reg.key, m_clock.uptimeUs());
    else
        m_deletedAt.erase(reg.key);
    return true;
}

std::optional<Eco::Register> EcoStateStore::get(std::string_view key) const
{
    MutexLock lock(m_lock);
    const auto it = m_regs.find(key);
    if (it == m_regs.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> EcoStateStore::value(std::string_view key) const
{
    MutexLock lock(m_lock);
    const auto it = m_regs.find(key);
    if (it == m_regs.end() || it->second.value == kTombstone)
        return std::nullopt;
    return it->second.value;
}

std::vector<Eco::Register> EcoStateStore::registers(std::span<const std::string> keys) const
{
    std::vector<Eco::Register> found;
    MutexLock lock(m_lock);
    if (keys.empty()) {
        for (const auto& [_, reg] : m_regs)
            found.push_back(reg);
        return found;
    }
    for (const std::string& key : keys) {
        if (const auto it = m_regs.find(key); it != m_regs.end())
            found.push_back(it->second);
    }
    return found;
}

void EcoStateStore::prune()
{
    MutexLock lock(m_lock);
    const int64_t nowUs = m_clock.uptimeUs();
    // The register goes first, while the entry that names its key still exists. An age of exactly
    // 600 s is kept.
    std::erase_if(m_deletedAt, [&](const auto& entry) REQUIRES(m_lock) {
        if (nowUs - entry.second <= kTombstoneUs)
            return false;
        m_regs.erase(entry.first);
        return true;
    });
}

EcoStateStore::Summary EcoStateStore::summary() const
{
    std::vector<Eco::Register> all;
    {
        MutexLock lock(m_lock);
        all.reserve(m_regs.size());
        for (const auto& [_, reg] : m_regs)
            all.push_back(reg);
    }
    // The copy is consistent; the digest itself needs no lock.
    return { Eco::registerDigest(all), all.size() };
}

} // namespace quillon
