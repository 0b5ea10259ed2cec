/*
 * Explains how to play here from a phone and says whether phones can find this desktop. The layout
 * and heading are fixed at construction; refresh() writes the rest, the guide text, the dot's
 * colour and the visibility line, from the ReceiverModel. A ModelWatch runs it again for the
 * model, which this card only reads.
 */
#include "ui/phone_guide_card.h"

#include "models/receiver_model.h"
#include "ui/dot.h"
#include "ui/model_watch.h"
#include "ui/symbol_label.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillon {

PhoneGuideCard::PhoneGuideCard(const ReceiverModel& rx, QWidget* parent)
    : Card(22, parent)
    , m_rx(rx)
    , m_guide(new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::secondary))
    , m_dot(new Dot(7, &Theme::amber))
    , m_visibility(new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::secondary))
{
    setObjectName(QStringLiteral("phoneGuide"));
    m_guide->setObjectName(QStringLiteral("guideText"));
    m_dot->setObjectName(QStringLiteral("visibilityDot"));
    m_visibility->setObjectName(QStringLiteral("visibilityText"));
    m_guide->setWordWrap(true);
    m_visibility->setWordWrap(true);

    auto* heading = new ThemedLabel(FontRole::headline, QFont::Normal, ThemedLabel::Tone::primary);
    heading->setText(tr("On your phone"));

    auto* visibility = new QHBoxLayout;
    visibility->setContentsMargins(0, 2, 0, 0);
    visibility->setSpacing(6);
    visibility->addWidget(m_dot, 0, Qt::AlignVCenter);
    visibility->addWidget(m_visibility, 1);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(heading);
    texts->addWidget(m_guide);
    texts->addLayout(visibility);

    auto* layout = new QHBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(new SymbolLabel("iphone.and.arrow.forward", 30, &Theme::accent), 0, Qt::AlignVCenter);
    layout->addLayout(texts, 1);

    new ModelWatch({ &m_rx }, [this] { refresh(); }, this);
    // The watch serves later changes; this call fills the labels for the state the model is in
    // now.
    refresh();
}

void PhoneGuideCard::refresh()
{
    const QString name = QString::fromStdString(m_rx.hostName());
    const bool advertising = m_rx.advertising();
    // The name is put in after translation, so the phrase looked up keeps its %1 and is the same
    // on each desktop.
    m_guide->setText(tr("Open Quillon, go to the Stagedeck, and pick “%1” as the place to play. It will ask here to "
                        "Allow. Use “Always allow” for your own phones.")
                         .arg(name));
    m_dot->setColor(advertising ? &Theme::green : &Theme::amber);
    // Advertising is asked first, since reachability matters only while the desktop is not
    // visible. Not advertising but reachable means wait; neither means the user has to start the
    // daemon. The dot is amber for both.
    if (advertising)
        m_visibility->setText(tr("Visible to phones as “%1”").arg(name));
    else if (m_rx.serviceReachable())
        m_visibility->setText(tr("Making this desktop visible…"));
    else
        m_visibility->setText(tr("Not visible to phones: the Avahi daemon is not running. Start it with: sudo "
                                 "systemctl start avahi-daemon"));
}

} // namespace quillon
