#include "app/qt_app_state.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

namespace quillon {

QtAppState::QtAppState(MainWindow mainWindow) : m_mainWindow(std::move(mainWindow)) {}

bool QtAppState::isActive() const
{
    // Without a window (headless) nobody looks at the application.
    return m_mainWindow() != nullptr && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void QtAppState::requestAttention()
{
    if (QWidget* window = m_mainWindow())
        QApplication::alert(window); // 0 ms: until the window is activated
}

} // namespace quillon
