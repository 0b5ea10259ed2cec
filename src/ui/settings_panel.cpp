/*
 * Builds the Settings page as a column of cards and keeps it in step with the model. The
 * constructor creates the widgets, connects the switches, links and buttons, then starts a watch
 * on the model and its receiver that runs refresh(). A flipped switch writes to the model, and
 * refresh() reads the result back into the switches, the shortcuts card and two of the permission
 * rows. The static text helpers serve both the first build and later refreshes, so the wording has
 * one source.
 */
#include "ui/settings_panel.h"

#include "models/mac_model.h"
#include "models/receiver_model.h"
#include "platform/workspace.h"
#include "ui/button_face.h"
#include "ui/card.h"
#include "ui/divider.h"
#include "ui/icon_label.h"
#include "ui/links.h"
#include "ui/model_watch.h"
#include "ui/switch_row.h"
#include "ui/symbol_label.h"
#include "ui/symbols.h"
#include "ui/theme.h"
#include "ui/themed_label.h"
#include "wire/phone_port.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace quillon {
namespace {

// One cell of the shortcut table. Both strings are plain literals, which lets the table be
// constexpr; they become QStrings when the constructor builds the cells.
struct Shortcut {
    // UTF-8, because some keys are arrows; shown as it stands, without translation.
    const char* key;
    // Source text, passed through tr() when the cell is built.
    const char* action;
};

// What the hot keys do, two to a row; the keys are registered by the model.
constexpr std::array kShortcuts {
    Shortcut { "P", QT_TRANSLATE_NOOP("SettingsPanel", "Play / pause") },
    Shortcut { "→ ←", QT_TRANSLATE_NOOP("SettingsPanel", "Next / previous") },
    Shortcut { "↑ ↓", QT_TRANSLATE_NOOP("SettingsPanel", "Volume up / down") },
    Shortcut { "M", QT_TRANSLATE_NOOP("SettingsPanel", "Mute the stream") },
    Shortcut { "T (hold)", QT_TRANSLATE_NOOP("SettingsPanel", "Push to talk / talk back") },
    Shortcut { "S", QT_TRANSLATE_NOOP("SettingsPanel", "Stop all speakers") },
    Shortcut { "A", QT_TRANSLATE_NOOP("SettingsPanel", "Mute phones playing here") },
    Shortcut { "R", QT_TRANSLATE_NOOP("SettingsPanel", "Record phones playing here") },
    Shortcut { "K", QT_TRANSLATE_NOOP("SettingsPanel", "Mute / unmute the Apple TV") },
};

// A card whose content is a column with `spacing`, headed by its section label.
std::pair<Card*, QVBoxLayout*> section(const char* name, const std::string& symbol, const QString& title, int spacing,
                                       QWidget* parent)
{
    auto* card = new Card(16, parent);
    card->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(card->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(new IconLabel(symbol, title, FontRole::headline, QFont::Normal, &Theme::primaryText));
    // The caller needs both: the card to place on the page, and the layout to add rows below the
    // heading.
    return { card, layout };
}

// Name on the left, value on the right, in the callout style.
QHBoxLayout* factRow(const QString& name, const QString& value, const char* valueName = nullptr)
{
    // The labels are made without a parent. Once the row is added to a card's layout, Qt reparents
    // them to that card's content widget, which then owns them.
    auto* nameLabel = new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::secondary);
    nameLabel->setText(name);
    auto* valueLabel = new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::primary);
    valueLabel->setText(value);
    // Rows whose value nobody has to look up pass no name and stay unnamed.
    if (valueName)
        valueLabel->setObjectName(QString::fromLatin1(valueName));
    auto* row = new QHBoxLayout;
    row->addWidget(nameLabel);
    row->addStretch(1);
    row->addWidget(valueLabel);
    return row;
}

QWidget* textColumn(const QString& title, const QString& detail)
{
    auto* column = new QWidget;
    auto* titleLabel = new ThemedLabel(FontRole::callout, QFont::Medium, ThemedLabel::Tone::primary, column);
    titleLabel->setText(title);
    auto* detailLabel = new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::secondary, column);
    // The constructor finds this label again by this name, so the two strings must stay equal.
    // Each column has a label so named, which is why the search starts from one column and not
    // from the page.
    detailLabel->setObjectName(QStringLiteral("permissionDetail"));
    detailLabel->setText(detail);
    detailLabel->setWordWrap(true);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(titleLabel);
    layout->addWidget(detailLabel);
    return column;
}

QPushButton* smallButton(const char* name, const QString& text)
{
    auto* button = makeThemedButton(ThemedFace::Style::bordered, ThemedFace::Size::small, text);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QPushButton* link(const char* name, const QString& text, const std::string& symbol)
{
    auto* button = makeThemedButton(ThemedFace::Style::borderless, ThemedFace::Size::regular, text);
    button->setObjectName(QString::fromLatin1(name));
    setSymbol(*button, symbol);
    // Changes the borderless face after it is made, so that the button reads as a link. The ink is
    // the Theme function itself, not a colour worked out here.
    ButtonFace::edit<ThemedFace>(*button, [](ThemedFace& face) {
        face.textRole = FontRole::callout;
        face.ink = &Theme::accent;
    });
    return button;
}

} // namespace

// The model and the workspace are held by reference, the workspace inside click handlers, so both
// must outlive the panel. The three switches start without a parent and get one when the General
// card's layout takes them in.
SettingsPanel::SettingsPanel(MacModel& model, Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_login(new SwitchRow(tr("Open at login"), tr("Start Quillon when you sign in.")))
    , m_hotkeys(new SwitchRow(tr("Keyboard shortcuts"), tr("Control playback from any app.")))
    , m_mic(new SwitchRow(tr("Push-to-talk"), tr("Lets you speak to the phones with the desktop microphone.")))
{
    setObjectName(QStringLiteral("settingsPanel"));
    m_login->setObjectName(QStringLiteral("loginSwitch"));
    m_hotkeys->setObjectName(QStringLiteral("hotkeysSwitch"));
    m_mic->setObjectName(QStringLiteral("micSwitch"));

    auto [general, generalLayout] = section("generalCard", "gearshape.fill", tr("General"), 12, this);
    generalLayout->addWidget(m_login);
    generalLayout->addWidget(new Divider);
    generalLayout->addWidget(m_hotkeys);
    generalLayout->addWidget(new Divider);
    generalLayout->addWidget(m_mic);

    // The shortcuts, each held with Control+Alt+Super.
    auto* shortcutsTitle = new IconLabel("keyboard.fill", tr("Shortcuts"), FontRole::headline, QFont::Normal,
                                         &Theme::primaryText);
    auto* hold = new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::secondary);
    hold->setObjectName(QStringLiteral("holdHint"));
    // Without an X server (a Wayland session, say) nothing can grab keys for every program.
    hold->setText(m_model.hotKeys().available() ? tr("Hold Control+Alt+Super and press")
                                                : tr("Global shortcuts are not available in this session."));
    auto* shortcutsHeader = new QHBoxLayout;
    shortcutsHeader->addWidget(shortcutsTitle);
    shortcutsHeader->addStretch(1);
    shortcutsHeader->addWidget(hold);
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("shortcutGrid"));
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setVerticalSpacing(8);
    // Fills the grid row by row, two cells to a row: index 5 (S) goes to row 2, column 1. With
    // nine entries the last one, index 8, stands alone in row 4, column 0.
    for (size_t i = 0; i < kShortcuts.size(); ++i) {
        auto* cell = new QWidget(grid);
        cell->setObjectName(QStringLiteral("shortcut"));
        auto* chip = makeButton({ KeyFace {} }, QString::fromUtf8(kShortcuts[i].key), cell);
        // A picture of a key, never pressed itself: clicks go to the page.
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* action = new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::secondary, cell);
        action->setText(tr(kShortcuts[i].action));
        auto* cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        cellLayout->setSpacing(10);
        cellLayout->addWidget(chip, 0, Qt::AlignVCenter);
        cellLayout->addWidget(action, 1, Qt::AlignVCenter);
        gridLayout->addWidget(cell, static_cast<int>(i / 2), static_cast<int>(i % 2), Qt::AlignLeft);
    }
    // Equal stretch shares the spare width evenly, so a long text in one column doesn't take the
    // room of the other.
    gridLayout->setColumnStretch(0, 1);
    gridLayout->setColumnStretch(1, 1);
    // Put together by hand, since section() heads a card with a title alone and this header also
    // carries the hint on its right. It is kept in a member because refresh() shows and hides it.
    m_shortcuts = new Card(16, this);
    m_shortcuts->setObjectName(QStringLiteral("shortcutsCard"));
    auto* shortcutsLayout = new QVBoxLayout(m_shortcuts->content());
    shortcutsLayout->setContentsMargins(0, 0, 0, 0);
    shortcutsLayout->setSpacing(10);
    shortcutsLayout->addLayout(shortcutsHeader);
    shortcutsLayout->addWidget(grid);

    // These facts are fixed text; refresh() leaves them alone.
    auto [audio, audioLayout] = section("audioCard", "waveform", tr("Audio"), 10, this);
    audioLayout->addLayout(factRow(tr("Format"), tr("Opus, mono, 48 kHz")));
    audioLayout->addLayout(factRow(tr("Quality"), tr("128 kbps")));
    audioLayout->addLayout(factRow(tr("Latency"), tr("10 ms packets over your Wi-Fi")));

    auto [permissions, permissionsLayout] = section("permissionsCard", "lock.shield.fill", tr("Permissions"), 10, this);
    // What one row of the card is built from: the object name of the row, its two texts and the
    // settings pane its button opens.
    struct Permission {
        const char* name;
        QString title;
        QString detail;
        SettingsPane pane;
    };
    // The sound and network rows start with the texts for a working state; the refresh() at the
    // end of the constructor puts the real state in before the page is handed out. The order
    // matters: the loop below picks the rows at index 0 and 2 for refresh() to update. The
    // microphone row keeps its text and its check mark.
    const Permission rows[] = {
        { "capturePermission", tr("Desktop sound"), captureDetail(true), SettingsPane::sound },
        { "microphonePermission", tr("Microphone"), tr("Only for push-to-talk: a microphone connected to this desktop."),
          SettingsPane::sound },
        { "networkPermission", tr("Local network"), networkDetail(true, kPhonePort), SettingsPane::firewall },
    };
    for (const Permission& permission : rows) {
        // A divider goes before each row but the first. Comparing addresses works because the loop
        // variable is a reference into the array; with a copy, this test and the two below would
        // never match an element.
        if (&permission != &rows[0])
            permissionsLayout->addWidget(new Divider);
        auto* row = new QWidget;
        row->setObjectName(QString::fromLatin1(permission.name));
        // Each row starts with the green check mark, in a box sized from the title font. For the
        // first and last rows, showWarning() can change it later.
        auto* status = new SymbolLabel("checkmark.circle.fill", Symbols::box(Theme::font(FontRole::title3).pixelSize()),
                                       &Theme::green);
        status->setObjectName(QStringLiteral("permissionStatus"));
        auto* column = textColumn(permission.title, permission.detail);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(12);
        rowLayout->addWidget(status, 0, Qt::AlignVCenter);
        rowLayout->addWidget(column, 1);
        // A row whose settings this desktop lacks says what is needed and offers no button.
        if (workspace.hasSettings(permission.pane)) {
            auto* open = smallButton("openButton", tr("Open"));
            rowLayout->addWidget(open, 0, Qt::AlignVCenter);
            // The pane is copied into the handler because the array of rows is local and gone by
            // the time of a click. The workspace is captured by reference.
            connect(open, &QPushButton::clicked, this,
                    [&workspace, pane = permission.pane] { workspace.openSettings(pane); });
        }
        permissionsLayout->addWidget(row);
        // Remembers the parts of this row that change. refresh() dereferences these pointers
        // without a check, so both this row and the network row must have been built before it
        // first runs.
        if (&permission == &rows[0]) {
            m_captureStatus = status;
            m_captureDetail = column->findChild<ThemedLabel*>(QStringLiteral("permissionDetail"));
        }
        if (&permission == &rows[2]) {
            m_networkStatus = status;
            m_networkDetail = column->findChild<ThemedLabel*>(QStringLiteral("permissionDetail"));
        }
    }
    auto* footnote = new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::secondary);
    footnote->setObjectName(QStringLiteral("permissionsFootnote"));
    footnote->setText(tr("Your desktop's sound is captured only while you tap “Play desktop sound”. Nothing is stored or "
                         "sent outside your Wi-Fi."));
    footnote->setWordWrap(true);
    // Comes on top of the layout's spacing of 10, which sets the footnote a little apart from the
    // rows.
    permissionsLayout->addSpacing(2);
    permissionsLayout->addWidget(footnote);

    auto [about, aboutLayout] = section("aboutCard", "info.circle.fill", tr("About"), 10, this);
    aboutLayout->addLayout(factRow(tr("Quillon for desktop"), versionText(), "versionText"));
    auto* privacy = link("privacyLink", tr("Privacy policy"), "hand.raised.fill");
    auto* support = link("supportLink", tr("Support"), "envelope.fill");
    auto* quit = smallButton("quitButton", tr("Quit"));
    auto* links = new QHBoxLayout;
    links->setSpacing(10);
    links->addWidget(privacy);
    links->addWidget(support);
    links->addStretch(1);
    links->addWidget(quit);
    aboutLayout->addLayout(links);

    // The handlers only pass the wish on to the model. What the switches then show is settled in
    // refresh(), so a change the model turns down doesn't have to be undone here.
    connect(m_login, &SwitchRow::switched, this, [this](bool on) { m_model.setLaunchAtLogin(on); });
    connect(m_hotkeys, &SwitchRow::switched, this, [this](bool on) { m_model.setHotkeysEnabled(on); });
    connect(m_mic, &SwitchRow::switched, this, [this](bool on) { m_model.setMicEnabled(on); });
    connect(privacy, &QPushButton::clicked, this,
            [&workspace] { workspace.open(Links::privacyPolicy().toString().toStdString()); });
    connect(support, &QPushButton::clicked, this,
            [&workspace] { workspace.open(Links::support().toString().toStdString()); });
    // Ends the event loop; the application finishes open recordings on its way out.
    connect(quit, &QPushButton::clicked, this, [] { QCoreApplication::quit(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    // The order of the cards on the page, top to bottom. While the shortcuts card is hidden the
    // layout gives it no room, and the audio card moves up.
    for (Card* card : { general, m_shortcuts, audio, permissions, about })
        layout->addWidget(card);

    // The receiver is watched as well, since the state of the sound server is read from it. The
    // direct call below fills the page for the first time; both come last because refresh() uses
    // the switches, the shortcuts card and the status labels made above.
    new ModelWatch({ &m_model, &m_model.rx() }, [this] { refresh(); }, this);
    refresh();
}

// Each part falls back by itself: an empty version and an empty build give "1.0 (1)", while "2.3"
// with an empty build gives "2.3 (1)".
QString SettingsPanel::versionText(const QString& version, const QString& build)
{
    return (version.isEmpty() ? QStringLiteral("1.0") : version) + QStringLiteral(" (")
        + (build.isEmpty() ? QStringLiteral("1") : build) + QStringLiteral(")");
}

QString SettingsPanel::versionText()
{
    // QStringLiteral works at compile time, so both macros must expand to quoted string literals.
    // An empty literal is allowed and leads to the fallback above.
    return versionText(QStringLiteral(QUILLON_VERSION), QStringLiteral(QUILLON_BUILD_NUMBER));
}

// Reads everything afresh from the model, whatever it was that changed, so it can run at any time
// and any number of times once the constructor has built the widgets.
void SettingsPanel::refresh()
{
    // A click has flipped the switch already; the model's answer decides where it stays.
    m_login->setOn(m_model.launchAtLogin());
    m_hotkeys->setOn(m_model.hotkeysEnabled());
    m_mic->setOn(m_model.micEnabled());
    m_shortcuts->setVisible(m_model.hotkeysEnabled());
    const bool soundServer = m_model.rx().soundServerReachable();
    // Either cause turns the sign amber, but the text below follows the sound server alone: with
    // the server running and the permission missing, the row warns and keeps its usual detail.
    showWarning(*m_captureStatus, m_model.needsPermission() || !soundServer);
    m_captureDetail->setText(captureDetail(soundServer));
    const bool reachable = m_model.discovery().serviceReachable();
    // Before the model has started there is no port to judge, so the expected one stands in and
    // the row doesn't warn about it too early. After the start, 0 means that no port could be
    // opened, which differs from kPhonePort and so brings up the warning.
    const uint16_t port = m_model.started() ? m_model.listeningPort() : kPhonePort;
    showWarning(*m_networkStatus, !reachable || port != kPhonePort);
    m_networkDetail->setText(networkDetail(reachable, port));
}

// Changes the symbol along with the colour, so the state can be told by shape as well. The colour
// is handed over as a Theme function.
void SettingsPanel::showWarning(SymbolLabel& status, bool warn)
{
    status.setSymbol(warn ? "exclamationmark.circle.fill" : "checkmark.circle.fill");
    status.setColor(warn ? &Theme::amber : &Theme::green);
}

QString SettingsPanel::captureDetail(bool soundServer)
{
    return soundServer ? tr("Recorded from the sound server (PulseAudio or PipeWire), which must be running.")
                       : tr("The sound server (PipeWire or PulseAudio) is not running: phones can't be heard and the "
                            "desktop's sound can't be captured. Start it with: systemctl --user start pipewire "
                            "pipewire-pulse (or: pulseaudio --start)");
}

// Joins two separate matters: whether discovery runs, which picks the advice, and whether the port
// is the expected one, which decides if a problem is put before it. With discovery off and port 0
// the text names both, first the port and then how to start the daemon.
QString SettingsPanel::networkDetail(bool reachable, uint16_t port)
{
    // Names the port really in use, so the firewall hint fits even when another port was taken.
    // With port 0 there is none to name, and kPhonePort takes its place.
    const QString advice = reachable
        ? tr("Finds phones by mDNS and talks to them over UDP: let UDP port %1 and mDNS (UDP 5353) through the "
             "firewall.")
              .arg(port != 0 ? port : kPhonePort)
        : tr("Phone discovery is off: the Avahi daemon is not running. Start it with: sudo systemctl start "
             "avahi-daemon");
    // On the expected port there is no problem to report, and the advice stands alone.
    if (port == kPhonePort)
        return advice;
    // In the second text the first arg() fills %1 with the port in use, and the next one fills
    // both places of %2 with the expected port. Swapping the two calls would swap the ports in the
    // message.
    const QString problem = port == 0
        ? tr("No UDP port could be opened, so no phone reaches this desktop: check that no other program uses port "
             "%1, then restart Quillon.")
              .arg(kPhonePort)
        : tr("Listens on UDP port %1, since another program holds %2, and phones' invitations expect %2: close "
             "that program and restart Quillon.")
              .arg(port)
              .arg(kPhonePort);
    return problem + QLatin1Char(' ') + advice;
}

} // namespace quillon
