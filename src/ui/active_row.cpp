/*
 * Builds the card of one playing phone once, then keeps it in step with the snapshots it is
 * handed. Clicks and slider moves go to the model and leave the labels and symbols alone; the
 * outcome comes back through setPhone(). That compares the new snapshot with the one shown and
 * runs either showLevel() or the full refresh(). Outputs and trusted names are read from the model
 * rather than the snapshot, so setPhone() must also be called when just those have changed.
 */
#include "ui/active_row.h"

#include "models/receiver_model.h"
#include "ui/button_face.h"
#include "ui/dot.h"
#include "ui/linear_progress.h"
#include "ui/output_picker.h"
#include "ui/symbol_disc.h"
#include "ui/symbol_label.h"
#include "ui/theme.h"
#include "ui/themed_label.h"
#include "ui/themed_slider.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillon {
namespace {

// The top of the volume slider as a gain factor; gainText() shows it as 200%.
constexpr double kMaximumGain = 2;

// Handed to the disc as a function and not as a colour, so each call takes the theme's green of
// that moment; just the alpha is fixed.
QColor greenDisc()
{
    QColor disc = Theme::green();
    disc.setAlphaF(0.18f);
    return disc;
}

// The button comes without text, symbol or spoken name. The constructor or refresh() has to set
// the last two, or it stays blank and unnamed.
QPushButton* symbolButton(const char* name, QWidget* parent)
{
    auto* button = makeThemedButton(ThemedFace::Style::bordered, ThemedFace::Size::regular, QString(), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

// The widgets start without a parent and get one when their layouts join the layout of content().
// One left out of the layouts would have no owner to delete it.
ActiveRow::ActiveRow(ReceiverModel& rx, const ActivePhone& phone, QWidget* parent)
    : Card(14, parent)
    , m_rx(rx)
    , m_phone(phone)
    , m_icon(new SymbolDisc(40, &greenDisc, 20))
    , m_name(new ThemedLabel(FontRole::headline, QFont::Normal, ThemedLabel::Tone::primary))
    , m_health(new Dot(6, &Theme::green))
    , m_state(new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::secondary))
    , m_recordingMark(new ThemedLabel(FontRole::caption, QFont::Normal, &Theme::red))
    , m_mute(symbolButton("muteButton", nullptr))
    , m_record(symbolButton("recordButton", nullptr))
    , m_stop(symbolButton("stopButton", nullptr))
    , m_level(new LinearProgress(&Theme::green))
    , m_gain(new ThemedSlider(0, kMaximumGain, 0))
    , m_gainText(new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::secondary))
    , m_route(new OutputPicker(OutputPicker::Size::small, 280))
    , m_trust(makeThemedButton(ThemedFace::Style::borderless, ThemedFace::Size::small, QString()))
{
    setObjectName(QStringLiteral("activeRow:") + QString::fromStdString(phone.ip));
    m_icon->setObjectName(QStringLiteral("phoneIcon"));
    m_name->setObjectName(QStringLiteral("phoneName"));
    m_name->setElided(true); // the buttons beside it stay in the row
    m_health->setObjectName(QStringLiteral("healthDot"));
    m_state->setObjectName(QStringLiteral("stateText"));
    m_recordingMark->setObjectName(QStringLiteral("recordingMark"));
    m_level->setObjectName(QStringLiteral("levelBar"));
    m_gain->setObjectName(QStringLiteral("gainSlider"));
    m_gainText->setObjectName(QStringLiteral("gainText"));
    m_route->setObjectName(QStringLiteral("routePicker"));
    m_trust->setObjectName(QStringLiteral("trustButton"));
    m_recordingMark->setText(tr("· Recording"));
    // This ink survives refresh(), because setSymbol() changes just the symbol and keeps the rest
    // of the face.
    ButtonFace::edit<ThemedFace>(*m_record, [&](ThemedFace& face) { face.ink = &Theme::red; });
    setSymbol(*m_stop, "xmark");
    m_stop->setToolTip(tr("Stop playing this phone"));
    m_stop->setAccessibleName(m_stop->toolTip());
    m_gain->setAccessibleName(tr("Volume"));
    m_route->setAccessibleName(tr("Output"));
    // A fixed width keeps the slider beside it from changing length as the text goes from "0%" to
    // "200%".
    m_gainText->setFixedWidth(44);
    m_gainText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* status = new QHBoxLayout;
    status->setSpacing(5);
    status->addWidget(m_health, 0, Qt::AlignVCenter);
    status->addWidget(m_state);
    status->addWidget(m_recordingMark);
    status->addStretch(1);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_name);
    texts->addLayout(status);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(m_icon, 0, Qt::AlignVCenter);
    header->addLayout(texts, 1);
    for (QPushButton* button : { m_mute, m_record, m_stop })
        header->addWidget(button, 0, Qt::AlignVCenter);

    const int captionSymbol = QFontMetrics(Theme::font(FontRole::caption)).height();
    auto* volume = new QHBoxLayout;
    volume->setSpacing(10);
    volume->addWidget(new SymbolLabel("speaker.fill", captionSymbol, &Theme::secondaryText));
    volume->addWidget(m_gain, 1);
    volume->addWidget(new SymbolLabel("speaker.wave.3.fill", captionSymbol, &Theme::secondaryText));
    volume->addWidget(m_gainText);

    auto* outputLabel = new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::primary);
    outputLabel->setText(tr("Output"));
    auto* output = new QHBoxLayout;
    output->setSpacing(8);
    output->addWidget(outputLabel);
    output->addWidget(m_route);
    output->addStretch(1);
    output->addWidget(m_trust);

    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addLayout(header);
    layout->addWidget(m_level);
    layout->addLayout(volume);
    layout->addLayout(output);

    // Each call republishes the list; the page then hands this row the new snapshot.
    connect(m_mute, &QPushButton::clicked, this, [this] { m_rx.setMuted(m_phone.ip, !m_phone.muted); });
    connect(m_record, &QPushButton::clicked, this, [this] { m_rx.toggleRecording(m_phone.ip); });
    connect(m_stop, &QPushButton::clicked, this, [this] { m_rx.stopPhone(m_phone.ip, true); });
    connect(m_gain, &ThemedSlider::moved, this,
            [this](double gain) { m_rx.setGain(m_phone.ip, static_cast<float>(gain)); });
    connect(m_route, &OutputPicker::chosen, this, [this](const std::string& uid) { m_rx.setRoute(m_phone.ip, uid); });
    // Trust goes by the phone's name, the other actions by its address, so phones of one name
    // share it. The click asks trusted() and not m_trusted, to toggle from what the model holds
    // now.
    connect(m_trust, &QPushButton::clicked, this, [this] { m_rx.setTrusted(m_phone.name, !trusted()); });

    // Comes after the layouts: showing the recording mark while it had no parent would open it as
    // a window of its own.
    refresh();
}

// The comparison needs the old snapshot, so it is made before m_phone is replaced. If the level
// goes from 0.1 to 0.4 and nothing else differs, only showLevel() runs; a new gain, output list or
// trust leads to refresh().
void ActiveRow::setPhone(const ActivePhone& phone)
{
    const bool levelOnly = showsAllButLevel(phone);
    m_phone = phone;
    if (levelOnly)
        showLevel();
    else
        refresh();
}

// Puts the new level into a copy of the old snapshot, so that == judges the rest. What the row
// takes from the model is checked apart, against what the picker lists and the trust button last
// showed.
bool ActiveRow::showsAllButLevel(const ActivePhone& phone) const
{
    ActivePhone shown = m_phone;
    shown.level = phone.level;
    return shown == phone && m_route->lists(m_rx.outputs()) && m_trusted == trusted();
}

// Mute goes first: a muted phone reads "Muted" however loud it is. A level exactly at
// kTalkingLevel still counts as "Connected".
QString ActiveRow::stateText(const ActivePhone& phone)
{
    if (phone.muted)
        return tr("Muted");
    if (phone.level > ActivePhone::kTalkingLevel)
        return tr("Talking");
    return tr("Connected");
}

QString ActiveRow::gainText(float gain)
{
    // In single precision, as the gain is kept: 0.29 shows 29%, 0.999 shows 99%.
    return QStringLiteral("%1%").arg(static_cast<long long>(gain * 100.0f));
}

// Searches the model's list for the exact name at each call; m_trusted is merely what the button
// last showed.
bool ActiveRow::trusted() const
{
    const auto& names = m_rx.trusted();
    return std::find(names.begin(), names.end(), m_phone.name) != names.end();
}

// The short path of setPhone(), also a step of refresh(). Whatever in the row depends on the level
// must be set here, since a change of the level alone reaches nothing else.
void ActiveRow::showLevel()
{
    m_level->setValue(m_phone.level);
    m_state->setText(stateText(m_phone)); // "Talking" follows the level
}

// Works from m_phone, so setPhone() stores the snapshot before calling it.
void ActiveRow::refresh()
{
    const ActivePhone& phone = m_phone;
    m_icon->setSymbol(phone.recording ? "record.circle.fill" : "iphone.gen3",
                      phone.recording ? &Theme::red : &Theme::green);
    m_name->setText(QString::fromStdString(phone.name));
    m_health->setColor(phone.healthy ? &Theme::green : &Theme::amber);
    m_recordingMark->setVisible(phone.recording);

    setSymbol(*m_mute, phone.muted ? "speaker.slash.fill" : "speaker.wave.2.fill");
    // The name tells what a click will do, the symbol how things stand: a muted phone shows the
    // slashed speaker and is named "Unmute".
    setSpokenName(*m_mute, phone.muted ? tr("Unmute") : tr("Mute"), true);
    setSymbol(*m_record, phone.recording ? "stop.circle.fill" : "record.circle");
    setSpokenName(*m_record, phone.recording ? tr("Stop recording") : tr("Record this phone"), true);

    showLevel();
    // The meter of a muted phone still follows its level, but without the green.
    m_level->setTint(phone.muted ? &Theme::secondaryText : &Theme::green);
    m_gain->setNumber(phone.gain);
    m_gainText->setText(gainText(phone.gain));
    m_route->showOutputs(m_rx.outputs(), phone.route);

    // Kept so that showsAllButLevel() notices a change of the trusted names that leaves the
    // snapshot equal.
    m_trusted = trusted();
    m_trust->setText(m_trusted ? tr("Always allowed") : tr("Always allow"));
    setSpokenName(*m_trust, m_trust->text());
    setSymbol(*m_trust, m_trusted ? "checkmark.circle.fill" : "checkmark.circle");
    ButtonFace::edit<ThemedFace>(*m_trust, [&](ThemedFace& face) {
        face.ink = m_trusted ? &Theme::green : &Theme::secondaryText;
    });
}

} // namespace quillon
