#include "app/scenes.h"

#include "app/x11_tray_colors.h"

#include "models/mac_model.h"
#include "ui/display_view.h"
#include "ui/main_window_view.h"
#include "ui/menu_bar_icon.h"
#include "ui/menu_view.h"
#include "ui/theme.h"
#include "wire/eco_flag.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

#include <functional>

namespace quillon {

namespace {

// Runs an action every time a watched widget is shown: the scenes' on-appear action.
class ShowWatcher final : public QObject {
public:
    explicit ShowWatcher(std::function<void()> onShow) : m_onShow(std::move(onShow)) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            m_onShow();
        return false;
    }

private:
    std::function<void()> m_onShow;
};

void bringForward(QWidget& window)
{
    window.show();
    window.raise();
    window.activateWindow();
}

// Where the panel goes: under the icon when the icon is in the upper half of its screen, else
// above it, kept on the screen.
QPoint panelPosition(const QRect& icon, const QSize& panel)
{
    const QPoint anchor = icon.isValid() ? icon.center() : QCursor::pos();
    const QScreen* screen = QGuiApplication::screenAt(anchor);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(anchor, panel);
    const int iconBottom = icon.isValid() ? icon.bottom() : anchor.y();
    const int iconTop = icon.isValid() ? icon.top() : anchor.y();
    const bool below = anchor.y() < area.center().y();
    QPoint position(anchor.x() - panel.width() / 2, below ? iconBottom + 4 : iconTop - 4 - panel.height());
    position.setX(std::clamp(position.x(), area.left(), std::max(area.left(), area.right() - panel.width())));
    position.setY(std::clamp(position.y(), area.top(), std::max(area.top(), area.bottom() - panel.height())));
    return position;
}

} // namespace

Scenes::Scenes(MacModel& model, const SettingsStore& settings, Workspace& workspace,
               Options options)
    : m_model(model)
    , m_settings(settings)
    , m_workspace(workspace)
    , m_options(std::move(options))
    , m_startWatcher(std::make_unique<ShowWatcher>([&model] { model.start(); }))
{
    m_windows.add("main", [this] { openMain(); });
    m_windows.add("display", [this] { openDisplay(); });
}

Scenes::~Scenes() = default;

QWidget* Scenes::mainWindow() const
{
    return m_main.get();
}

QWidget* Scenes::displayWindow() const
{
    return m_display.get();
}

QWidget* Scenes::menuPanel() const
{
    return m_menu.get();
}

void Scenes::launch()
{
    openMain();
    if (m_options.trayIcon)
        placeTrayIcon();
}

void Scenes::openMain()
{
    if (!m_main) {
        // The receiver model exists before the model starts: building the view asks for it.
        m_main = std::make_unique<MainWindowView>(
            m_model, m_model.rx(), m_workspace, m_windows,
            [&settings = m_settings] { return ecoFlag(settings, EcoFeature::rooms); }, m_options.arguments);
        m_main->setObjectName(QStringLiteral("main"));
        m_main->resize(960, 700);
        m_main->installEventFilter(m_startWatcher.get());
    }
    bringForward(*m_main);
}

void Scenes::openDisplay()
{
    if (!m_display) {
        m_display = std::make_unique<DisplayView>(m_model, m_model.room());
        m_display->setObjectName(QStringLiteral("display"));
        m_display->resize(1280, 720);
    }
    bringForward(*m_display);
}

void Scenes::placeTrayIcon()
{
    if (m_tray)
        return;
    m_icon = std::make_unique<MenuBarIcon>(m_model, m_model.rx());
    m_tray = std::make_unique<QSystemTrayIcon>();
    m_tray->setToolTip(QStringLiteral("Quillon"));
    refreshTrayIcon();
    QObject::connect(m_icon.get(), &MenuBarIcon::changed, m_tray.get(), [this] { refreshTrayIcon(); });
    QObject::connect(&Theme::instance(), &Theme::appearanceChanged, m_tray.get(), [this] { refreshTrayIcon(); });
    QObject::connect(m_tray.get(), &QSystemTrayIcon::activated, m_tray.get(), [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            toggleMenuPanel();
    });
    m_tray->show();
    // The icon's own on-appear action: the model runs as soon as the icon is in the tray, even
    // when no window is ever shown.
    m_model.start();
}

void Scenes::refreshTrayIcon()
{
    // Read again each time: a tray publishes new colours when the panel's theme changes.
    const bool x11 = QGuiApplication::platformName() == QStringLiteral("xcb");
    m_tray->setIcon(MenuBarIcon::icon(m_icon->name(), x11 ? x11TrayTextColor() : std::nullopt));
}

void Scenes::toggleMenuPanel()
{
    if (!m_menu) {
        m_menu = std::make_unique<MenuView>(m_model, m_windows, m_workspace);
        m_menu->setObjectName(QStringLiteral("menu"));
        // A panel that closes when the user clicks elsewhere, as a menu-bar window does.
        m_menu->setWindowFlags(Qt::Popup);
        m_menu->installEventFilter(m_startWatcher.get());
    }
    if (m_menu->isVisible()) {
        m_menu->hide();
        return;
    }
    m_menu->adjustSize();
    m_menu->move(panelPosition(m_tray ? m_tray->geometry() : QRect(), m_menu->size()));
    m_menu->show();
}

} // namespace quillon
