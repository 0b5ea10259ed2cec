#include "ui/hold_gesture.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace quillon {

HoldGesture::HoldGesture(QWidget* target)
    : QObject(target)
    , m_target(target)
{
    // Focus comes with the press, so a popup or another window that takes the pointer away
    // says so with a focus-out.
    target->setFocusPolicy(static_cast<Qt::FocusPolicy>(target->focusPolicy() | Qt::ClickFocus));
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
    m_target->setMouseTracking(m_tracking);
    emit ended();
}

bool HoldGesture::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (!m_holding) {
                // Moves without the button reach us too while held: the sign of a release
                // sent elsewhere.
                m_tracking = m_target->hasMouseTracking();
                m_target->setMouseTracking(true);
            }
            m_holding = true;
            emit held();
        }
        break;
    case QEvent::MouseMove:
        if (!m_holding)
            break;
        // The button came up where we were not told (another client held the pointer meanwhile).
        if (!(static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton))
            end();
        else
            emit held();
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            end();
        break;
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
    case QEvent::EnabledChange:
    case QEvent::FocusOut:
        end();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillon
