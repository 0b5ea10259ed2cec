#pragma once

#include <QWidget>

namespace quillon {

class ReceiverModel;
class WindowRegistry;

// The content of the menu-bar window. So far: the pending play requests (compact) and the
// button that brings up the main window.
class MenuView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;

    MenuView(ReceiverModel& rx, const WindowRegistry& windows, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillon
