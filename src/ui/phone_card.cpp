/*
 * Shows one device and lets the user tick it. The constructor makes the child widgets once and
 * arranges them; refresh() then reads the device's state, link and tick from the model and writes
 * them into those widgets, with the static helpers turning values into words and symbols. A flick
 * of the switch goes to the model first and comes back through refresh(). m_selected is the copy
 * of the tick that paintEvent() needs for the outline, so the outline changes only after a
 * refresh().
 */
#include "ui/phone_card.h"

#include "models/mac_model.h"
#include "ui/button_face.h"
#include "ui/device_tile.h"
#include "ui/dot.h"
#include "ui/rounded_plate.h"
#include "ui/spinner.h"
#include "ui/symbol_label.h"
#include "ui/symbols.h"
#include "ui/theme.h"
#include "ui/themed_label.h"
#include "ui/toggle_switch.h"
#include "ui/transport_buttons.h"
#include "ui/volume_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quillon {
namespace {

// Returns the theme's function, not a colour, so whoever holds it can ask again later. Idle and
// waiting share the secondary colour; while waiting, refresh() hides the dot anyway. With no
// default case a compiler can warn when a LinkState is added.
std::function<QColor()> linkColor(LinkState link)
{
    switch (link) {
    case LinkState::playing: return &Theme::green;
    case LinkState::declined:
    case LinkState::noAnswer: return &Theme::amber;
    case LinkState::idle:
    case LinkState::waiting: break;
    }
    return &Theme::secondaryText;
}

} // namespace

PhoneCard::PhoneCard(MacModel& model, const DiscoveredDevice& device, bool compact, QWidget* parent)
    : DeviceCard(model, device, compact, parent)
    , m_tile(new DeviceTile)
    , m_label(new ThemedLabel(FontRole::body, QFont::DemiBold, ThemedLabel::Tone::primary))
    , m_linkDot(new Dot(7, &Theme::secondaryText))
    , m_linkSpinner(new Spinner(Spinner::kMini))
    , m_linkText(new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::secondary))
    , m_battery(new QWidget)
    , m_batterySymbol(new SymbolLabel("battery.75percent", Symbols::box(Theme::font(FontRole::caption).pixelSize()),
                                      &Theme::secondaryText))
    , m_batteryText(new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::secondary))
    , m_switch(new ToggleSwitch)
    , m_nowPlaying(new RoundedPlate(10, [] { return Theme::withOpacity(Theme::primaryText(), 0.05); }))
    , m_title(new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::secondary))
    , m_transport(new TransportButtons(model, 14, Theme::font(FontRole::title2).pixelSize()))
    , m_volume(new VolumeRow(model))
{
    setObjectName(QStringLiteral("phoneCard:") + QString::fromStdString(device.name));
    m_tile->setObjectName(QStringLiteral("deviceTile"));
    m_label->setObjectName(QStringLiteral("deviceLabel"));
    m_label->setElided(true);
    m_linkDot->setObjectName(QStringLiteral("linkDot"));
    m_linkSpinner->setObjectName(QStringLiteral("linkSpinner"));
    m_linkText->setObjectName(QStringLiteral("linkText"));
    m_linkText->setElided(true);
    m_battery->setObjectName(QStringLiteral("battery"));
    m_batterySymbol->setObjectName(QStringLiteral("batterySymbol"));
    m_batteryText->setObjectName(QStringLiteral("batteryText"));
    m_switch->setObjectName(QStringLiteral("selectSwitch"));
    m_nowPlaying->setObjectName(QStringLiteral("nowPlaying"));
    m_title->setObjectName(QStringLiteral("nowPlayingTitle"));
    m_title->setElided(true);

    auto* link = new QHBoxLayout;
    link->setSpacing(6);
    link->addWidget(m_linkDot, 0, Qt::AlignVCenter);
    link->addWidget(m_linkSpinner, 0, Qt::AlignVCenter);
    link->addWidget(m_linkText, 1);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(m_label);
    texts->addLayout(link);

    auto* battery = new QHBoxLayout(m_battery);
    battery->setContentsMargins(0, 0, 0, 0);
    battery->setSpacing(3);
    battery->addWidget(m_batterySymbol, 0, Qt::AlignVCenter);
    battery->addWidget(m_batteryText, 0, Qt::AlignVCenter);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(m_tile, 0, Qt::AlignVCenter);
    header->addLayout(texts);
    header->addStretch(1);
    header->addWidget(m_battery, 0, Qt::AlignVCenter);
    header->addWidget(m_switch, 0, Qt::AlignVCenter);

    auto* nowPlaying = new QHBoxLayout(m_nowPlaying);
    nowPlaying->setContentsMargins(12, 8, 12, 8);
    nowPlaying->setSpacing(10);
    nowPlaying->addWidget(new SymbolLabel("music.note", Symbols::box(Theme::font(FontRole::body).pixelSize()),
                                          &Theme::accent),
                          0, Qt::AlignVCenter);
    nowPlaying->addWidget(m_title);
    nowPlaying->addStretch(1);
    nowPlaying->addWidget(m_transport, 0, Qt::AlignVCenter);

    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(compact ? 8 : 12);
    layout->addLayout(header);
    layout->addWidget(m_nowPlaying);
    layout->addWidget(m_volume);

    // The switch asks the model; it then shows the model's tick again.
    connect(m_switch, &ToggleSwitch::switched, this, [this] {
        m_model.toggleSelection(m_device);
        refresh();
    });

    // Must come after the layouts: the children were made without a parent and get one from them.
    // setVisible(true) on a widget that still has no parent would open it as a window.
    refresh();
}

// The room counts only while idle: idle with the room “Kitchen” gives “Kitchen”, idle without one
// gives “Ready”, and playing gives its own text whatever the room.
QString PhoneCard::linkText(LinkState link, const std::string& room)
{
    switch (link) {
    case LinkState::idle: return room.empty() ? tr("Ready") : QString::fromStdString(room);
    case LinkState::waiting: return tr("Waiting for the phone to allow…");
    case LinkState::playing: return tr("Playing your desktop's sound");
    case LinkState::declined: return tr("Said not now");
    case LinkState::noAnswer: return tr("Did not answer. Is the app open?");
    }
    return {};
}

// Charging wins over the level. Otherwise 61 and up give the 75 symbol, 26 to 60 the 50 symbol and
// 25 or less the 25 symbol, so a full battery that is not charging also shows 75.
std::string PhoneCard::batterySymbol(int64_t battery, bool charging)
{
    if (charging)
        return "battery.100percent.bolt";
    if (battery > 60)
        return "battery.75percent";
    if (battery >= 26)
        return "battery.50percent";
    return "battery.25percent";
}

// The limit is not that of the lowest symbol: 22 shows the 25 symbol in the normal colour, 20
// shows it in red, and 20 while charging is not low.
bool PhoneCard::batteryLow(int64_t battery, bool charging)
{
    return battery <= 20 && !charging;
}

void PhoneCard::refresh()
{
    const PhoneState state = this->state();
    const LinkState link = m_model.linkOf(m_device.host);
    m_selected = m_model.selectedNames().count(m_device.device) > 0;

    m_tile->setSelected(m_selected);
    m_tile->setSymbol(m_model.isTV(m_device) ? "tv" : "iphone.gen3");
    // Set before the switch's accessible name, which is read back from this label.
    m_label->setText(QString::fromStdString(m_device.device));

    m_linkSpinner->setVisible(link == LinkState::waiting);
    m_linkDot->setVisible(link != LinkState::waiting);
    m_linkDot->setColor(linkColor(link));
    m_linkText->setText(linkText(link, state.room));

    // Without a battery level the whole group is hidden; its old text and symbol stay in it unseen
    // until a level comes.
    m_battery->setVisible(state.battery.has_value());
    if (state.battery) {
        const auto color = batteryLow(*state.battery, state.charging) ? &Theme::red : &Theme::secondaryText;
        m_batterySymbol->setSymbol(batterySymbol(*state.battery, state.charging));
        m_batterySymbol->setColor(color);
        m_batteryText->setColor(color);
        m_batteryText->setText(QString::number(*state.battery) + QLatin1Char('%'));
    }

    m_switch->setOn(m_selected);
    // The switch reads as the phone it ticks.
    m_switch->setAccessibleName(m_label->text());
    m_switch->setToolTip(m_selected ? tr("Stop playing desktop sound here") : tr("Play desktop sound on this phone"));

    // An empty title with a known play state still shows the plate, with “Nothing playing” as its
    // title; when both are missing the plate goes.
    m_nowPlaying->setVisible(!state.title.empty() || state.playing.has_value());
    m_title->setText(state.title.empty() ? tr("Nothing playing") : QString::fromStdString(state.title));
    m_transport->setHost(m_device.host);
    m_transport->refresh(state);
    m_volume->setHost(m_device.host);
    m_volume->refresh(state);
    // The outline is painted by the card itself, so a changed tick needs a repaint of the card,
    // not just of its children.
    update();
}

void PhoneCard::paintEvent(QPaintEvent* event)
{
    Card::paintEvent(event);
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::withOpacity(Theme::accent(), 0.7), 1.5));
    painter.setBrush(Qt::NoBrush);
    // The whole line lies inside the card's shape.
    const qreal inset = 0.75;
    // The inset is half the pen's 1.5, and the radius loses the same 0.75 so the line runs
    // parallel to the card's corners; a new pen width needs a new inset.
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kCornerRadius - inset,
                            kCornerRadius - inset);
}

} // namespace quillon
