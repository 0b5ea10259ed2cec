/*
 * Lays out a title above a wrapping detail text with a switch beside them, and passes calls
 * through to these children. The row keeps no copy of the texts or the on state, so its getters
 * read them from the children.
 */
#include "ui/switch_row.h"

#include "ui/themed_label.h"
#include "ui/toggle_switch.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillon {

SwitchRow::SwitchRow(const QString& title, const QString& detail, QWidget* parent)
    : QWidget(parent)
    , m_title(new ThemedLabel(FontRole::callout, QFont::Medium, ThemedLabel::Tone::primary, this))
    , m_detail(new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::secondary, this))
    , m_switch(new ToggleSwitch(this))
{
    m_title->setObjectName(QStringLiteral("switchTitle"));
    m_detail->setObjectName(QStringLiteral("switchDetail"));
    m_switch->setObjectName(QStringLiteral("switch"));
    m_title->setText(title);
    m_detail->setText(detail);
    // One line where it fits; a narrow window wraps it rather than cutting it off.
    m_detail->setWordWrap(true);
    // The title is a separate label, so the switch needs it as its own name for screen readers.
    m_switch->setAccessibleName(title);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The texts take the spare width, which keeps the switch at the right edge.
    layout->addLayout(texts, 1);
    layout->addWidget(m_switch, 0, Qt::AlignVCenter);

    connect(m_switch, &ToggleSwitch::switched, this, &SwitchRow::switched);
}

void SwitchRow::setOn(bool on)
{
    m_switch->setOn(on);
}

bool SwitchRow::isOn() const
{
    return m_switch->isChecked();
}

QString SwitchRow::title() const
{
    return m_title->text();
}

QString SwitchRow::detail() const
{
    return m_detail->text();
}

} // namespace quillon
