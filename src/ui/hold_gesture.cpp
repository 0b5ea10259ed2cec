#include "ui/hold_gesture.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace quillon {

HoldGesture::HoldGesture(QWidget* target)
    : QObject(target)
{
    target->installEventFilter(this);
}

HoldGesture::~HoldGesture()
{
    // The widget goes (its window closed for good) while held.
    end();
}

void HoldGesture::end()
{
    if (!m_holding)
        return;
    m_holding = false;
    emit ended();
}

bool HoldGesture::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_holding = true;
            emit held();
        }
        break;
    case QEvent::MouseMove:
        if (m_holding)
            emit held();
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            end();
        break;
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
    case QEvent::EnabledChange:
        end();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillon
