#include "ui/hold_to_talk.h"

#include "models/mac_model.h"

#include <QMouseEvent>
#include <QPainter>

namespace quillon {

HoldToTalk::HoldToTalk(MacModel& model, LabelArt art, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Focus comes with the press, so a popup or another window that takes the pointer away
    // says so with a focus-out.
    setFocusPolicy(Qt::ClickFocus);
    setArt(std::move(art));
}

HoldToTalk::~HoldToTalk()
{
    release();
}

void HoldToTalk::setArt(LabelArt art)
{
    m_art = std::move(art);
    setAccessibleName(m_art.text);
    updateGeometry();
    update();
}

void HoldToTalk::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_held = true;
    // Moves without the button reach us too while held: the sign of a release sent elsewhere.
    setMouseTracking(true);
    hold();
}

void HoldToTalk::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_held)
        return;
    // The button came up where we were not told (another client held the pointer meanwhile).
    if (!(event->buttons() & Qt::LeftButton)) {
        release();
        return;
    }
    hold();
}

void HoldToTalk::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        release();
}

void HoldToTalk::hideEvent(QHideEvent*)
{
    release();
}

void HoldToTalk::focusOutEvent(QFocusEvent*)
{
    release();
}

void HoldToTalk::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        release();
    QWidget::changeEvent(event);
}

bool HoldToTalk::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate)
        release();
    return QWidget::event(event);
}

void HoldToTalk::hold()
{
    // A press that could not start talking asks again at every move.
    if (!m_model.talking())
        m_model.setTalking(true);
}

void HoldToTalk::release()
{
    if (!m_held)
        return;
    m_held = false;
    setMouseTracking(false);
    m_model.setTalking(false);
}

void HoldToTalk::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_art.paint(painter, QRectF(rect()));
}

} // namespace quillon
