#pragma once

namespace quillon {

// The application as the desktop sees it.
class AppState {
public:
    virtual ~AppState() = default;

    // Whether one of the application's windows has the focus.
    virtual bool isActive() const = 0;

    // Asks for the user's attention in an informational way (a taskbar hint, no modal bounce).
    virtual void requestAttention() = 0;
};

} // namespace quillon
