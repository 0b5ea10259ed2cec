/*
 * Shows the model's current notice beside an info symbol and hides the whole banner when there is
 * none. A ModelWatch on the model runs refresh(), which sets both the text and the visibility.
 */
#include "ui/notice_banner.h"

#include "models/mac_model.h"
#include "ui/model_watch.h"
#include "ui/symbol_label.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

#include <QHBoxLayout>

namespace quillon {

NoticeBanner::NoticeBanner(const MacModel& model, QWidget* parent)
    : MaterialPanel(12, parent)
    , m_model(model)
    , m_text(new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::secondary, this))
{
    m_text->setObjectName(QStringLiteral("noticeText"));
    m_text->setWrapped(0); // a long name in it breaks rather than widens the page
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(6);
    layout->addWidget(new SymbolLabel("info.circle.fill", 14, &Theme::secondaryText, this), 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    new ModelWatch({ &m_model }, [this] { refresh(); }, this);
    // Sets the starting state: hidden if the model holds no notice yet.
    refresh();
}

QString NoticeBanner::text() const
{
    return m_text->text();
}

void NoticeBanner::refresh()
{
    const auto& notice = m_model.notice();
    if (notice)
        m_text->setText(QString::fromStdString(*notice));
    // Without a notice the label keeps its last text, so text() can still return an old notice
    // while the banner is hidden.
    setVisible(notice.has_value());
}

} // namespace quillon
