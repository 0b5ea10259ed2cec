/*
 * Lays out the controls for three settings of the receiver model: output device, sync delay and
 * microphone monitoring. A change in a control goes straight to the model's setter, and refresh(),
 * run by a ModelWatch and once at construction, copies the model's values back into the controls.
 * The card holds no copy of a setting outside its controls.
 */
#include "ui/output_card.h"

#include "models/receiver_model.h"
#include "ui/divider.h"
#include "ui/icon_label.h"
#include "ui/model_watch.h"
#include "ui/output_picker.h"
#include "ui/switch_row.h"
#include "ui/theme.h"
#include "ui/themed_label.h"
#include "ui/themed_slider.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace quillon {

OutputCard::OutputCard(ReceiverModel& rx, QWidget* parent)
    : Card(16, parent)
    , m_rx(rx)
    , m_picker(new OutputPicker(OutputPicker::Size::regular, 260))
    , m_delayText(new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::secondary))
    , m_delay(new ThemedSlider(kMinimumDelayMs, kMaximumDelayMs, kDelayStepMs))
    , m_monitor(new SwitchRow(tr("Hear my microphone"),
                              tr("Monitor your own voice on this output. Use headphones to avoid echo.")))
{
    setObjectName(QStringLiteral("outputCard"));
    m_picker->setObjectName(QStringLiteral("outputPicker"));
    m_delayText->setObjectName(QStringLiteral("delayText"));
    m_delay->setObjectName(QStringLiteral("delaySlider"));
    m_monitor->setObjectName(QStringLiteral("monitorRow"));
    // The visible captions are separate labels that are not tied to these controls, so each
    // control needs its own name for screen readers.
    m_picker->setAccessibleName(tr("Play on"));
    m_delay->setAccessibleName(tr("Sync delay"));

    auto* playOn = new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::secondary);
    playOn->setText(tr("Play on"));
    auto* output = new QHBoxLayout;
    output->addWidget(playOn);
    output->addStretch(1);
    output->addWidget(m_picker);

    auto* delayTitle = new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::primary);
    delayTitle->setText(tr("Sync delay"));
    auto* delayHeading = new QHBoxLayout;
    delayHeading->addWidget(delayTitle);
    delayHeading->addStretch(1);
    delayHeading->addWidget(m_delayText);
    auto* hint = new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::secondary);
    hint->setText(tr("More delay is smoother on a weak Wi-Fi. Match it to other speakers playing the same song."));
    hint->setWordWrap(true);
    auto* delay = new QVBoxLayout;
    delay->setSpacing(4);
    delay->addLayout(delayHeading);
    delay->addWidget(m_delay);
    delay->addWidget(hint);

    // The widgets above were made without a parent. Installing this layout on content() and adding
    // the nested layouts to it makes them children of content(), which then deletes them; a widget
    // left out would have no owner.
    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new IconLabel("hifispeaker.fill", tr("Output"), FontRole::headline, QFont::Normal,
                                    &Theme::primaryText));
    layout->addLayout(output);
    layout->addWidget(new Divider);
    layout->addLayout(delay);
    layout->addWidget(new Divider);
    layout->addWidget(m_monitor);

    connect(m_picker, &OutputPicker::chosen, this, [this](const std::string& uid) { m_rx.setOutputUID(uid); });
    // Saved at every value on the way, not on release.
    connect(m_delay, &ThemedSlider::moved, this,
            [this](double ms) { m_rx.setDelayMs(static_cast<int64_t>(std::trunc(ms))); });
    connect(m_monitor, &SwitchRow::switched, this, [this](bool on) { m_rx.setMonitor(on); });

    new ModelWatch({ &m_rx }, [this] { refresh(); }, this);
    refresh();
}

// Copies from the model to the controls. The slider works in doubles and the model is given whole
// milliseconds, cut toward zero: 47.9 from the slider is passed on as 47.
void OutputCard::refresh()
{
    // The list and the selection go in together because the picker looks the uid up among the
    // outputs it lists.
    m_picker->showOutputs(m_rx.outputs(), m_rx.outputUID());
    m_delayText->setText(tr("%1 ms").arg(m_rx.delayMs()));
    m_delay->setNumber(static_cast<double>(m_rx.delayMs()));
    m_monitor->setOn(m_rx.monitor());
}

} // namespace quillon
