#pragma once

#include <optional>
#include <string>

namespace quillon {

// The program's own open-at-login item.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    virtual bool isEnabled() const = 0;
    // Registers (on) or removes (off) the item; a description of what went wrong, or none.
    virtual std::optional<std::string> setEnabled(bool on) = 0;
};

} // namespace quillon
