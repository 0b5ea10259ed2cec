/*
 * Paints a status light and keeps a small footer of light, word and phone count in step with two
 * models. The footer caches nothing it reads: a watcher on both models calls refresh(), which asks
 * them afresh and hands the results to the dot and the labels. The dot keeps its light and glow
 * and repaints only when one of them changes. The models are held by reference and must outlive
 * the footer.
 */
#include "ui/status_footer.h"

#include "models/mac_model.h"
#include "models/receiver_model.h"
#include "ui/model_watch.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quillon {

StatusDot::StatusDot(QWidget* parent)
    : QWidget(parent)
{
    // Room for the glow around the dot.
    const int side = kDiameter + 2 * kGlowRadius;
    // 9 + 2 * 4 makes a square of 17, which the glow's circle of radius 4.5 + 4 = 8.5 just fills.
    setFixedSize(side, side);
}

void StatusDot::setState(Light light, bool glowing)
{
    if (light == m_light && glowing == m_glowing)
        return;
    m_light = light;
    m_glowing = glowing;
    update();
}

QColor StatusDot::color() const
{
    switch (m_light) {
    case Light::green: return Theme::green();
    case Light::accent: return Theme::accent();
    case Light::amber: break;
    }
    return Theme::amber();
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre = QRectF(rect()).center();
    const QColor fill = color();
    if (m_glowing) {
        // A soft shadow of the green at 70 %, fading out over the glow radius.
        QRadialGradient glow(centre, kDiameter / 2.0 + kGlowRadius);
        // The glow is green whatever the light. refresh() turns it on only while streaming, which
        // also selects the green light, so the two match.
        QColor inner = Theme::green();
        inner.setAlphaF(0.7f);
        QColor outer = inner;
        outer.setAlphaF(0);
        // The stop lies at the dot's rim, 4.5 / 8.5 or about 0.53 of the way out, so the fade
        // begins where the dot ends.
        glow.setColorAt(kDiameter / 2.0 / (kDiameter / 2.0 + kGlowRadius), inner);
        glow.setColorAt(1, outer);
        painter.setBrush(glow);
        painter.drawEllipse(centre, kDiameter / 2.0 + kGlowRadius, kDiameter / 2.0 + kGlowRadius);
    }
    painter.setBrush(fill);
    painter.drawEllipse(centre, kDiameter / 2.0, kDiameter / 2.0);
}

StatusFooter::StatusFooter(const MacModel& model, const ReceiverModel& rx, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_rx(rx)
    , m_dot(new StatusDot(this))
    , m_word(new ThemedLabel(FontRole::callout, QFont::DemiBold, ThemedLabel::Tone::primary, this))
    , m_count(new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::secondary, this))
{
    m_dot->setObjectName(QStringLiteral("statusDot"));
    m_word->setObjectName(QStringLiteral("statusWord"));
    m_count->setObjectName(QStringLiteral("statusCount"));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(m_word);
    texts->addWidget(m_count);
    auto* layout = new QHBoxLayout(this);
    // The dot's widget carries its glow margin, which the padding and spacing absorb.
    const int glow = StatusDot::kGlowRadius;
    // The left margin becomes 8 and the spacing 6; with the 4 of glow room on each side, the
    // visible dot still sits 12 from the edge and 10 from the texts.
    layout->setContentsMargins(12 - glow, 12, 12, 12);
    layout->setSpacing(10 - glow);
    layout->addWidget(m_dot, 0, Qt::AlignVCenter);
    layout->addLayout(texts);
    layout->addStretch(1);

    new ModelWatch({ &m_model, &m_rx }, [this] { refresh(); }, this);
    // The labels have no text until a refresh has run, so the first one is made here.
    refresh();
}

void StatusFooter::refresh()
{
    const bool streaming = m_model.isStreaming();
    const size_t playingHere = m_rx.active().size();
    const size_t discovered = m_model.discovery().devices().size();

    StatusDot::Light light = StatusDot::Light::amber;
    if (streaming || playingHere > 0)
        light = StatusDot::Light::green;
    else if (discovered > 0)
        light = StatusDot::Light::accent;
    // The glow follows streaming alone: with two phones playing here and no streaming, the dot is
    // green without a glow and the word is "Receiving".
    m_dot->setState(light, streaming);

    if (streaming)
        m_word->setText(tr("Playing"));
    else if (playingHere > 0)
        m_word->setText(tr("Receiving"));
    else
        m_word->setText(tr("Idle"));

    // The phones playing here come first, even while streaming.
    if (playingHere > 0)
        m_count->setText(tr("%1 playing here").arg(playingHere));
    else
        m_count->setText(discovered == 1 ? tr("%1 phone on Wi-Fi").arg(discovered)
                                         : tr("%1 phones on Wi-Fi").arg(discovered));
}

} // namespace quillon
