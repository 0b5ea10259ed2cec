#pragma once

#include "ui/window_registry.h"

#include <memory>
#include <string>
#include <vector>

class QObject;
class QSystemTrayIcon;
class QWidget;

namespace quillon {

class DisplayView;
class MacModel;
class MainWindowView;
class MenuBarIcon;
class MenuView;
class SettingsStore;
class Workspace;

// The application's three scenes: the main window ("main", 960 × 700), the party display
// ("display", 1280 × 720) and the menu-bar extra (a tray icon whose click shows the menu view
// as a panel beside it). Each window is made on its first opening and kept: closing hides it
// and opening it again shows and raises the same one. Showing the main window or the menu
// panel, and placing the tray icon, start the model (which starts once); the display starts
// nothing. Main thread.
class Scenes {
public:
    struct Options {
        std::vector<std::string> arguments; // the main window reads its first page from them
        bool trayIcon = true;  // false where no tray host can show it
    };

    Scenes(MacModel& model, const SettingsStore& settings, Workspace& workspace,
           Options options);
    ~Scenes();
    Scenes(const Scenes&) = delete;
    Scenes& operator=(const Scenes&) = delete;

    // What appears at launch: the main window, and the tray icon where there is a tray.
    void launch();

    // The openers of "main" and "display", for the views.
    const WindowRegistry& windows() const { return m_windows; }

    // Puts the menu-bar icon in the tray (once).
    void placeTrayIcon();

    // Shows the menu panel beside the tray icon, or hides it when it shows (a click on the icon).
    void toggleMenuPanel();

    // Null until made.
    QWidget* mainWindow() const;
    QWidget* displayWindow() const;
    QWidget* menuPanel() const;
    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }

private:
    void openMain();
    void openDisplay();
    void refreshTrayIcon();

    MacModel& m_model;               // not owned
    const SettingsStore& m_settings; // not owned
    Workspace& m_workspace;          // not owned
    const Options m_options;
    WindowRegistry m_windows;
    std::unique_ptr<MainWindowView> m_main;
    std::unique_ptr<DisplayView> m_display;
    std::unique_ptr<MenuView> m_menu;
    std::unique_ptr<MenuBarIcon> m_icon;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<QObject> m_startWatcher; // starts the model when a watched window shows
};

} // namespace quillon
