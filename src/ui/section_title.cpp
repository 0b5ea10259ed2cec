/*
 * Stacks a title over an optional detail label, which is made when first needed and afterwards
 * hidden or shown again.
 */
#include "ui/section_title.h"

#include "ui/themed_label.h"

#include <QVBoxLayout>

namespace quillon {

SectionTitle::SectionTitle(const QString& text, const std::optional<QString>& detail, QWidget* parent)
    : QWidget(parent)
    , m_text(new ThemedLabel(FontRole::title3, QFont::Bold, ThemedLabel::Tone::primary, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_text->setObjectName(QStringLiteral("sectionTitleText"));
    m_text->setText(text);
    m_text->setWrapped(0);
    layout->addWidget(m_text);
    setDetail(detail);
}

QString SectionTitle::text() const
{
    return m_text->text();
}

std::optional<QString> SectionTitle::detail() const
{
    // isHidden() asks whether the label itself was hidden; isVisible() would also be false while
    // the window is not on screen yet.
    if (!m_detail || m_detail->isHidden())
        return std::nullopt;
    return m_detail->text();
}

void SectionTitle::setDetail(const std::optional<QString>& detail)
{
    if (!detail) {
        if (m_detail)
            m_detail->hide();
        return;
    }
    if (!m_detail) {
        m_detail = new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::secondary, this);
        m_detail->setObjectName(QStringLiteral("sectionTitleDetail"));
        m_detail->setWrapped(0);
        layout()->addWidget(m_detail);
    }
    m_detail->setText(*detail);
    // Needed after an earlier hide(), and for a label added once the title is already on screen.
    m_detail->show();
}

} // namespace quillon
