/*
 * Keeps one opener per identifier; adding an identifier again replaces its opener, and open runs
 * the opener before it returns.
 */
#include "ui/window_registry.h"

namespace quillon {

void WindowRegistry::add(const std::string& identifier, Opener opener)
{
    m_openers[identifier] = std::move(opener);
}

bool WindowRegistry::open(const std::string& identifier) const
{
    const auto found = m_openers.find(identifier);
    if (found == m_openers.end())
        return false;
    found->second();
    return true;
}

} // namespace quillon
