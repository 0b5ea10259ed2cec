#include "ui/toggle_switch.h"

#include <QScopedValueRollback>

namespace quillon {

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QCheckBox(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    // Not `clicked`: an accessible toggle sets the check directly and never clicks.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_showing)
            emit switched(on);
    });
}

void ToggleSwitch::setOn(bool on)
{
    const QScopedValueRollback showing(m_showing, true);
    setChecked(on);
}

} // namespace quillon
