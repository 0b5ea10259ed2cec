#pragma once

#include <functional>
#include <map>
#include <string>

namespace quillon {

// Opens a window of the application by its identifier ("main", "display"). The app registers
// an opener per window (which shows a single window, or raises the one already open, and brings
// the application to the front); views only ask.
class WindowRegistry {
public:
    using Opener = std::function<void()>;

    void add(const std::string& identifier, Opener opener);
    // False when no window has that identifier.
    bool open(const std::string& identifier) const;

private:
    std::map<std::string, Opener> m_openers;
};

} // namespace quillon
