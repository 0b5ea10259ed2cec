/*
 * Tells the model's marks from foreign toggles by a flag raised only while `setMarked` runs.
 */
#include "ui/marked_button.h"

#include <QScopedValueRollback>

namespace quillon {

MarkedButton::MarkedButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    connect(this, &QAbstractButton::toggled, this, [this](bool marked) {
        if (m_marking)
            return;
        // The check has already flipped, so `!marked` puts the earlier mark back before the click
        // goes out.
        setMarked(!marked);
        click();
    });
}

void MarkedButton::setMarked(bool marked)
{
    const QScopedValueRollback marking(m_marking, true);
    setChecked(marked);
}

} // namespace quillon
