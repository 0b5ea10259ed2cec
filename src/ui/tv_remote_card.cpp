/*
 * Builds the widgets of a TV's remote once, in the constructor, and leaves all that depends on
 * state to refresh(), which takes one snapshot and hands it to the texts, the mute symbol, the
 * transport buttons and the volume row. The card's own buttons and menu entries send their
 * commands through the model, to the device's host as it stands when they are clicked.
 */
#include "ui/tv_remote_card.h"

#include "models/mac_model.h"
#include "ui/button_face.h"
#include "ui/device_tile.h"
#include "ui/theme.h"
#include "ui/themed_label.h"
#include "ui/transport_buttons.h"
#include "ui/volume_row.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {
namespace {

QPushButton* commandButton(const QString& title, const std::string& symbol, const char* name, QWidget* parent)
{
    auto* button = makeThemedButton(ThemedFace::Style::borderless, ThemedFace::Size::regular, title, parent);
    button->setObjectName(QString::fromLatin1(name));
    setSymbol(*button, symbol);
    // Only the text role is edited, so the style, size and symbol set above stay as they are.
    ButtonFace::edit<ThemedFace>(*button, [&](ThemedFace& face) { face.textRole = FontRole::callout; });
    return button;
}

} // namespace

// The labels, mute button, transport and volume row get no parent here; they gain one, and with it
// an owner, when their layouts join the one installed on content(). The menu sits in no layout, so
// it takes the card as its parent directly.
TVRemoteCard::TVRemoteCard(MacModel& model, const DiscoveredDevice& device, bool compact, QWidget* parent)
    : DeviceCard(model, device, compact, parent)
    , m_title(new ThemedLabel(FontRole::body, QFont::DemiBold, ThemedLabel::Tone::primary))
    , m_subtitle(new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::secondary))
    , m_mute(makeThemedButton(ThemedFace::Style::borderless, ThemedFace::Size::regular, QString()))
    , m_transport(new TransportButtons(model, 18, 30))
    , m_volume(new VolumeRow(model))
    , m_screenMenu(new QMenu(this))
{
    setObjectName(QStringLiteral("tvCard:") + QString::fromStdString(device.name));
    m_title->setObjectName(QStringLiteral("tvTitle"));
    m_title->setElided(true);
    m_subtitle->setObjectName(QStringLiteral("tvSubtitle"));
    m_subtitle->setElided(true);
    m_mute->setObjectName(QStringLiteral("tvMuteButton"));
    m_mute->setAccessibleName(tr("Mute the TV"));
    m_mute->setToolTip(tr("Mute the TV"));
    m_screenMenu->setObjectName(QStringLiteral("screenMenu"));

    auto* tile = new DeviceTile;
    tile->setObjectName(QStringLiteral("deviceTile"));
    tile->setSymbol("tv");
    tile->setSelected(true); // always the gradient and a white symbol
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(tile, 0, Qt::AlignVCenter);
    header->addLayout(texts);
    header->addStretch(1);
    header->addWidget(m_mute, 0, Qt::AlignVCenter);

    auto* transport = new QHBoxLayout;
    // Equal stretches on both sides keep the transport buttons centred at any card width.
    transport->addStretch(1);
    transport->addWidget(m_transport);
    transport->addStretch(1);

    auto* screen = commandButton(tr("Screen"), "rectangle.on.rectangle", "screenButton", this);
    auto* party = commandButton(tr("Party room"), "party.popper", "partyButton", this);
    auto* stop = commandButton(tr("Stop"), "stop.fill", "tvStopButton", this);
    addScreen(tr("Now playing"), "display:now", "nowPlayingItem");
    addScreen(tr("Up next (queue)"), "display:queue", "upNextItem");
    addScreen(tr("Lyrics"), "display:karaoke", "lyricsItem");
    addScreen(tr("Party room code"), "room:show", "roomCodeItem");
    auto* commands = new QHBoxLayout;
    commands->setSpacing(8);
    commands->addWidget(screen);
    commands->addWidget(party);
    commands->addWidget(stop);
    commands->addStretch(1);

    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12); // in both forms
    layout->addLayout(header);
    layout->addLayout(transport);
    layout->addWidget(m_volume);
    layout->addLayout(commands);

    // The click changes no look by itself: the symbol follows the muted state at the next
    // refresh().
    connect(m_mute, &QPushButton::clicked, this, [this] { m_model.toggleTVMute(m_device.host); });
    // popup() returns at once instead of waiting for a choice; the chosen entry acts through its
    // own connection. It takes screen coordinates, hence the mapping of the button's bottom-left
    // corner: for a button 26 high, the point (0, 26).
    connect(screen, &QPushButton::clicked, this,
            [this, screen] { m_screenMenu->popup(screen->mapToGlobal(QPoint(0, screen->height()))); });
    connect(party, &QPushButton::clicked, this, [this] { m_model.sendTVCommand("party:on", m_device.host); });
    connect(stop, &QPushButton::clicked, this, [this] { m_model.sendTVCommand("stopall", m_device.host); });

    // Has to come last, as it writes to the widgets built above. Until it runs, the title and
    // subtitle are blank and the transport buttons have no host.
    refresh();
}

// The lambda keeps the bare pointer, not a copy of the word, so the command has to outlive the
// menu entry; the string literals passed by the constructor do. The name is copied into a QString
// and has no such need.
void TVRemoteCard::addScreen(const QString& title, const char* command, const char* name)
{
    QAction* item = m_screenMenu->addAction(title);
    item->setObjectName(QString::fromLatin1(name));
    connect(item, &QAction::triggered, this, [this, command] { m_model.sendTVCommand(command, m_device.host); });
}

void TVRemoteCard::refresh()
{
    // One snapshot serves all parts, so the mute symbol, the transport and the volume row show the
    // same moment. The local name hides the method, which is why the call goes through this.
    const PhoneState state = this->state();
    // "Apple TV" is the device's own name for itself.
    m_title->setText(QString::fromStdString(m_device.device) + tr(" · Apple TV"));
    // With no title in the state the line reads "Remote" instead of staying blank.
    m_subtitle->setText(state.title.empty() ? tr("Remote") : QString::fromStdString(state.title));
    setSymbol(*m_mute, state.muted ? "speaker.slash.fill" : "speaker.wave.2.fill");
    // The host is passed on again at each refresh, so the transport and the volume row keep
    // addressing the same device as the card's own buttons.
    m_transport->setHost(m_device.host);
    m_transport->refresh(state);
    m_volume->setHost(m_device.host);
    m_volume->refresh(state);
}

} // namespace quillon
