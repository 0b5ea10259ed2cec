#pragma once

#include "platform/mutex.h"
#include "platform/mutex_lock.h"
#include "platform/settings_store.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace quillon {

// A value derived from the settings, derived again only when the store's revision moved: a
// timer that asks for it ten times a second reads nothing while nobody edits. Safe from any
// thread; the settings are read outside its own lock.
template <typename T>
class SettingsReading {
public:
    using Derive = std::function<T(const SettingsStore&)>;

    // The store is not owned and must outlive this reading.
    SettingsReading(const SettingsStore& settings, Derive derive)
        : m_settings(settings)
        , m_derive(std::move(derive))
    {
    }

    T get() const EXCLUDES(m_lock)
    {
        // The revision is taken before the reading, so an edit that lands in between is
        // derived again by the next call.
        const uint64_t revision = m_settings.revision();
        {
            MutexLock lock(m_lock);
            if (m_revision == revision)
                return m_value;
        }
        T value = m_derive(m_settings);
        MutexLock lock(m_lock);
        m_value = value;
        m_revision = revision;
        return value;
    }

private:
    const SettingsStore& m_settings; // not owned
    const Derive m_derive;
    mutable Mutex m_lock;
    mutable T m_value GUARDED_BY(m_lock) {};
    mutable std::optional<uint64_t> m_revision GUARDED_BY(m_lock);
};

} // namespace quillon
