#include "ui/reveal_slot.h"

#include <QResizeEvent>

namespace quillon {

RevealSlot::RevealSlot(QWidget* row, bool animated, QWidget* parent)
    : QWidget(parent)
    , m_row(row)
    , m_reveal(animated ? 0 : 1)
{
    row->setParent(this);
    row->installEventFilter(this); // its size hint changes with its texts
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Close to a critically damped spring of half a second.
    m_animation.setDuration(kDurationMs);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setReveal(value.toDouble()); });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        if (m_leaving) {
            emit gone();
            deleteLater();
        }
    });
    if (animated) {
        m_animation.setStartValue(0.0);
        m_animation.setEndValue(1.0);
        m_animation.start();
    }
}

void RevealSlot::leave()
{
    if (m_leaving)
        return;
    m_leaving = true;
    m_row->setEnabled(false);
    m_animation.stop();
    m_animation.setStartValue(m_reveal);
    m_animation.setEndValue(0.0);
    m_animation.start();
}

int RevealSlot::rowHeight(int width) const
{
    return m_row->hasHeightForWidth() ? m_row->heightForWidth(width) : m_row->sizeHint().height();
}

QSize RevealSlot::sizeHint() const
{
    // Once laid out, the height at the width it has: its fixed height is also its largest, and
    // a row whose lines wrap is taller there than at its own widest.
    const QSize row = m_row->sizeHint();
    return { row.width(), qRound(rowHeight(width() > 0 ? width() : row.width()) * m_reveal) };
}

QSize RevealSlot::minimumSizeHint() const
{
    return { m_row->minimumSizeHint().width(), 0 };
}

int RevealSlot::heightForWidth(int width) const
{
    return qRound(rowHeight(width) * m_reveal);
}

void RevealSlot::setReveal(double reveal)
{
    m_reveal = reveal;
    updateGeometry();
}

void RevealSlot::resizeEvent(QResizeEvent* event)
{
    if (event->oldSize().width() != width())
        updateGeometry(); // the height at the new width
    m_row->setGeometry(0, 0, width(), rowHeight(width()));
}

bool RevealSlot::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_row && event->type() == QEvent::LayoutRequest) {
        m_row->setGeometry(0, 0, width(), rowHeight(width()));
        updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillon
