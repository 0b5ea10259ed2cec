#pragma once

#include "platform/app_state.h"

#include <functional>

class QWidget;

namespace quillon {

// The application's state as Qt knows it. Attention is the window manager's urgency hint on the
// main window (a taskbar highlight), which clears itself when the window is activated.
class QtAppState final : public AppState {
public:
    // The main window, or null while it does not exist.
    using MainWindow = std::function<QWidget*()>;

    explicit QtAppState(MainWindow mainWindow);

    bool isActive() const override;
    void requestAttention() override;

private:
    MainWindow m_mainWindow;
};

} // namespace quillon
