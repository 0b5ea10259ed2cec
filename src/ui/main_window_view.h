#pragma once

#include "ui/mac_tab.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace quillon {

class MacModel;
class ReceiverModel;
class SidebarList;
class ThemedLabel;
class WindowRegistry;
class Workspace;

// The main window's content: the page list and the status footer on the left; on the right,
// over the aurora backdrop, the toolbar and the selected page with the pending play requests
// above it and the latest notice below it. The window title follows the page.
class MainWindowView : public QWidget {
    Q_OBJECT
public:
    // `roomsEnabled` answers whether the party-room feature is on; it is asked again at every
    // redraw of the sidebar. The first page comes from `arguments` ("-tab"), read once. The pages
    // open addresses through `workspace` and windows through `windows`.
    MainWindowView(MacModel& model, ReceiverModel& rx, Workspace& workspace, const WindowRegistry& windows,
                   std::function<bool()> roomsEnabled, const std::vector<std::string>& arguments,
                   QWidget* parent = nullptr);
    ~MainWindowView() override;

    std::optional<MacTab> tab() const { return m_tab; }
    // What a click in the sidebar does: none clears the selection.
    void setTab(std::optional<MacTab> tab);
    QString navigationTitle() const;

    static constexpr int kMinimumWidth = 860;
    static constexpr int kMinimumHeight = 600;

private:
    void showPage();
    void refreshSidebar();

    MacModel& m_model;       // not owned
    ReceiverModel& m_rx;     // not owned
    Workspace& m_workspace;  // not owned
    const WindowRegistry& m_windows; // not owned
    std::function<bool()> m_roomsEnabled;
    std::optional<MacTab> m_tab;
    SidebarList* m_sidebar;
    ThemedLabel* m_title;
    QVBoxLayout* m_pageLayout;
    QWidget* m_page = nullptr;
};

} // namespace quillon
