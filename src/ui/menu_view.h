#pragma once

#include <QWidget>

class QScrollArea;
class QStackedWidget;

namespace quillon {

class EmptyPhones;
class MacModel;
class PermissionBanner;
class SegmentedPicker;
class ThemedLabel;
class WindowRegistry;
class Workspace;

// The content of the menu-bar window, 400 wide: the pending play requests and the desktop-sound
// card (both compact), the phones playing here, the Phones / Music / Party segments in an area of
// fixed height, the latest notice, and Open window, Stop all and Quit. It opens on Phones. Its
// height is that of its content at its width, and follows it as cards come and go.
class MenuView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kAreaHeight = 340;

    MenuView(MacModel& model, const WindowRegistry& windows, Workspace& workspace, QWidget* parent = nullptr);

    // The chosen segment: 0 Phones, 1 Music, 2 Party.
    int tab() const;

signals:
    // The height changed to follow the content; a panel placed by its bottom edge moves.
    void heightFitted();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    void fitHeight();

    MacModel& m_model; // not owned
    SegmentedPicker* m_picker;
    QStackedWidget* m_pages;
    PermissionBanner* m_banner;
    EmptyPhones* m_empty;
    ThemedLabel* m_notice;
};

} // namespace quillon
