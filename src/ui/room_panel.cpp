/*
 * Builds the party-room page once and from then on only shows, hides and refills its parts. The
 * constructor creates the parts with the help of makeStartAndJoin() and makeCodeCard(), which also
 * fill the member pointers that refresh() uses, so both must run before the first refresh().
 * Clicks go to the room model or the window registry and do not touch the page themselves. What
 * the page shows is read back from the room model in refresh(), which runs at construction, from
 * the model watch and on each edit of the code field.
 */
#include "ui/room_panel.h"

#include "eco/eco_room_values.h"
#include "models/mac_model.h"
#include "models/room_model.h"
#include "ui/button_face.h"
#include "ui/card.h"
#include "ui/icon_label.h"
#include "ui/model_watch.h"
#include "ui/qr_code_view.h"
#include "ui/room_members_card.h"
#include "ui/room_queue_card.h"
#include "ui/rounded_text_field.h"
#include "ui/spinner.h"
#include "ui/symbol_label.h"
#include "ui/symbols.h"
#include "ui/themed_label.h"
#include "ui/toggle_switch.h"
#include "ui/window_registry.h"
#include "wire/phone_port.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace quillon {
namespace {

// The notice line: tapping it anywhere clears the notice.
class NoticeLine : public QWidget {
public:
    explicit NoticeLine(std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
    }

protected:
    // Acts on the press, with any mouse button, not on the release.
    void mousePressEvent(QMouseEvent* event) override
    {
        // Accepting keeps the press from travelling on to the parent widget.
        event->accept();
        m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// Wrapped secondary text for the cards. The label is created without a parent and gets one from
// the layout it is added to.
ThemedLabel* explanation(const QString& text)
{
    auto* label = new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::secondary);
    label->setText(text);
    label->setWordWrap(true);
    return label;
}

// The tint is passed as a function, not a colour, so the face can ask for it again when the theme
// changes.
QPushButton* prominent(const QString& text, std::function<QColor()> tint, const char* name)
{
    auto* button = makeThemedButton(ThemedFace::Style::prominent, ThemedFace::Size::regular, text);
    button->setObjectName(QString::fromLatin1(name));
    // The lambda takes `tint` by reference and moves it out, so this relies on edit() running it
    // before returning.
    ButtonFace::edit<ThemedFace>(*button, [&](ThemedFace& face) { face.tint = std::move(tint); });
    return button;
}

// A card of padding 16 whose content is a vertical stack, leading-aligned, `spacing` apart.
QVBoxLayout* cardStack(Card& card, int spacing)
{
    auto* layout = new QVBoxLayout(card.content());
    // The card supplies the padding, so margins here would add to it.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return layout;
}

} // namespace

// The references to both models and the registry are kept, and the notice's tap handler refers to
// `room` directly, so all three must outlive the panel. Widgets made here without a parent are
// adopted when the layouts take them in.
RoomPanel::RoomPanel(MacModel& model, RoomModel& room, const WindowRegistry& windows, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_room(room)
    , m_windows(windows)
    , m_unavailable(new Card(16))
    , m_joined(new QWidget)
    , m_members(new RoomMembersCard(room))
    , m_queue(new RoomQueueCard(model, room))
    , m_notice(new NoticeLine([&room] { room.clearNotice(); }))
    , m_noticeText(new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::secondary))
{
    setObjectName(QStringLiteral("roomPanel"));
    // Sets m_start, m_code, m_join, m_asDisplay and m_progress, which the refresh() at the end
    // dereferences.
    m_startAndJoin = makeStartAndJoin();

    m_unavailable->setObjectName(QStringLiteral("unavailableCard"));
    auto* unavailable = new ThemedLabel(FontRole::body, QFont::Normal, ThemedLabel::Tone::secondary);
    unavailable->setObjectName(QStringLiteral("unavailableText"));
    unavailable->setText(tr("Party rooms are not available yet."));
    unavailable->setWrapped(0);
    cardStack(*m_unavailable, 0)->addWidget(unavailable);

    m_joined->setObjectName(QStringLiteral("joinedLayout"));
    auto* joined = new QVBoxLayout(m_joined);
    joined->setContentsMargins(0, 0, 0, 0);
    joined->setSpacing(14);
    // Sets m_roomCode, m_copyLink and m_qr, which refresh() uses as soon as a room is joined.
    joined->addWidget(makeCodeCard());
    joined->addWidget(m_members);
    joined->addWidget(m_queue);

    m_notice->setObjectName(QStringLiteral("roomNotice"));
    m_noticeText->setObjectName(QStringLiteral("roomNoticeText"));
    m_noticeText->setWordWrap(true);
    auto* notice = new QHBoxLayout(m_notice);
    notice->setContentsMargins(0, 0, 0, 0);
    notice->setSpacing(6);
    // The symbol's box follows the callout text size, and the top alignment keeps it beside the
    // first line when the notice wraps.
    const QFont callout = Theme::font(FontRole::callout);
    notice->addWidget(new SymbolLabel("info.circle.fill", Symbols::box(callout.pixelSize()), &Theme::secondaryText),
                      0, Qt::AlignTop);
    notice->addWidget(m_noticeText, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    // All the alternatives sit in one column; refresh() hides those that do not apply, and a
    // hidden widget takes no space in the layout.
    layout->addWidget(m_unavailable);
    layout->addWidget(m_startAndJoin);
    layout->addWidget(m_joined);
    layout->addWidget(m_notice);

    new ModelWatch({ &m_model, &m_room }, [this] { refresh(); }, this);
    // The direct call gives the page its first state without waiting for a model to change. It
    // must stay last, after every widget exists.
    refresh();
}

// Returns both cards in one widget, so that refresh() can show or hide them together.
QWidget* RoomPanel::makeStartAndJoin()
{
    auto* start = new Card(16);
    start->setObjectName(QStringLiteral("startCard"));
    QVBoxLayout* startStack = cardStack(*start, 12);
    startStack->addWidget(new IconLabel("plus.circle.fill", tr("Start a room"), FontRole::headline, QFont::Normal,
                                        &Theme::primaryText));
    startStack->addWidget(explanation(tr("Friends scan the code on their phone to join. Everyone sees who is in "
                                         "and can add songs to a shared queue.")));
    m_start = prominent(tr("Start a room"), &Theme::blue, "startRoomButton");
    startStack->addWidget(m_start);
    // Nothing is changed here; the page follows when the room model's state does.
    connect(m_start, &QPushButton::clicked, this, [this] { m_room.startRoom(); });

    auto* joinCard = new Card(16);
    joinCard->setObjectName(QStringLiteral("joinCard"));
    QVBoxLayout* joinStack = cardStack(*joinCard, 12);
    joinStack->addWidget(new IconLabel("qrcode.viewfinder", tr("Join a room"), FontRole::headline, QFont::Normal,
                                       &Theme::primaryText));
    joinStack->addWidget(explanation(tr("Type the room code or paste the link a friend sent. This desktop can "
                                        "also join as a big-screen display.")));
    m_code = new RoundedTextField(tr("K7M-4QX or a link"));
    m_code->setObjectName(QStringLiteral("codeField"));
    m_join = prominent(tr("Join"), &Theme::blue, "joinButton");
    auto* entry = new QHBoxLayout;
    entry->setSpacing(8);
    entry->addWidget(m_code, 1);
    entry->addWidget(m_join);
    joinStack->addLayout(entry);
    // Return and the Join button lead to the same join().
    connect(m_code, &RoundedTextField::returnPressed, this, [this] { join(); });
    // Each edit runs refresh() so that Join is enabled or disabled with the text. For that reason
    // refresh() must not change the text of m_code, or it would call itself through this signal.
    connect(m_code, &RoundedTextField::textChanged, this, [this] { refresh(); });
    connect(m_join, &QPushButton::clicked, this, [this] { join(); });

    auto* asDisplayLabel = new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::primary);
    asDisplayLabel->setText(tr("Join as a big-screen display"));
    m_asDisplay = new ToggleSwitch;
    m_asDisplay->setObjectName(QStringLiteral("asDisplaySwitch"));
    // The switch carries no text of its own, so a screen reader needs the name of the label beside
    // it.
    m_asDisplay->setAccessibleName(asDisplayLabel->text());
    auto* asDisplay = new QHBoxLayout;
    asDisplay->setSpacing(8);
    asDisplay->addWidget(asDisplayLabel, 0, Qt::AlignVCenter);
    asDisplay->addWidget(m_asDisplay, 0, Qt::AlignVCenter);
    asDisplay->addStretch(1);
    joinStack->addLayout(asDisplay);

    // Shown by refresh() while the room model is busy.
    m_progress = new QWidget;
    m_progress->setObjectName(QStringLiteral("joinProgress"));
    auto* progressText = new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::secondary);
    progressText->setObjectName(QStringLiteral("joinProgressText"));
    progressText->setText(tr("Looking for the room…"));
    auto* progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(6);
    progress->addWidget(new Spinner(Spinner::kSmall), 0, Qt::AlignVCenter);
    progress->addWidget(progressText, 0, Qt::AlignVCenter);
    progress->addStretch(1);
    joinStack->addWidget(m_progress);

    auto* both = new QWidget;
    both->setObjectName(QStringLiteral("startAndJoin"));
    auto* layout = new QVBoxLayout(both);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(start);
    layout->addWidget(joinCard);
    return both;
}

// Builds the card once with no room data in it; refresh() fills in the code and the link. Big
// screen and Leave need no member pointer, since they do not change after this.
QWidget* RoomPanel::makeCodeCard()
{
    auto* card = new Card(16);
    card->setObjectName(QStringLiteral("codeCard"));

    auto* caption = new ThemedLabel(FontRole::caption, QFont::DemiBold, ThemedLabel::Tone::secondary);
    caption->setObjectName(QStringLiteral("roomCodeCaption"));
    caption->setText(tr("ROOM CODE"));
    m_roomCode = new ThemedLabel(FontRole::body, QFont::Bold, ThemedLabel::Tone::primary);
    m_roomCode->setObjectName(QStringLiteral("roomCode"));
    // font() gives a copy to work on, so the size and spacing take effect only with setFont(). The
    // spacing adds 5 pixels after each character.
    QFont codeFont = m_roomCode->font();
    codeFont.setPixelSize(44);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 5);
    m_roomCode->setFont(codeFont);

    auto* bigScreen = prominent(tr("Open big screen"), &Theme::violet, "openBigScreenButton");
    setSymbol(*bigScreen, "tv");
    connect(bigScreen, &QPushButton::clicked, this, [this] { m_windows.open("display"); });
    m_copyLink = makeThemedButton(ThemedFace::Style::bordered, ThemedFace::Size::regular, tr("Copy link"));
    m_copyLink->setObjectName(QStringLiteral("copyLinkButton"));
    connect(m_copyLink, &QPushButton::clicked, this, [this] {
        // The link is asked for at the click and not remembered from the last refresh(), so it is
        // the current one. Without a link the clipboard keeps what it holds.
        const auto link = m_room.joinLink();
        if (!link)
            return;
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(QString::fromStdString(*link));
    });
    auto* leave = makeThemedButton(ThemedFace::Style::bordered, ThemedFace::Size::regular, tr("Leave"));
    leave->setObjectName(QStringLiteral("leaveButton"));
    ButtonFace::edit<ThemedFace>(*leave, [&](ThemedFace& face) { face.ink = &Theme::red; });
    connect(leave, &QPushButton::clicked, this, [this] { m_room.leave(); });
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(bigScreen);
    buttons->addWidget(m_copyLink);
    buttons->addWidget(leave);

    // Centred beside the taller QR code as one block, so the caption stays over the code.
    auto* codeColumn = new QWidget;
    codeColumn->setObjectName(QStringLiteral("roomCodeColumn"));
    auto* column = new QVBoxLayout(codeColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(caption);
    column->addWidget(m_roomCode);
    column->addLayout(buttons);

    m_qr = new QrCodeView(kQrSide, 12);
    m_qr->setObjectName(QStringLiteral("roomQr"));

    auto* row = new QHBoxLayout(card->content());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    row->addWidget(codeColumn, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, which holds the code column at the leading edge and the
    // QR code at the trailing one.
    row->addStretch(1);
    row->addWidget(m_qr, 0, Qt::AlignVCenter);
    return card;
}

// Changes the displayed form only. "K7M4QX" has six characters and becomes "K7M-4QX"; "K7M-4QX"
// itself has seven and comes back as it is, as does an empty code.
QString RoomPanel::codeForm(const std::string& code)
{
    const QString text = QString::fromStdString(code);
    // Counted in UTF-32, so a character outside the basic plane, which takes two units in a
    // QString, counts as one and is not split by the dash.
    const std::u32string characters = text.toStdU32String();
    if (characters.size() != 6)
        return text;
    return QString::fromStdU32String(characters.substr(0, 3)) + QLatin1Char('-')
        + QString::fromStdU32String(characters.substr(3));
}

// Hands the typed text to the room model unparsed, so telling a code from a link is left to the
// model. The switch picks the last argument: 'd' when on, 'c' when off.
void RoomPanel::join()
{
    // Built anew for each attempt from the devices discovered at that moment, each host paired
    // with the phone port. With no devices the list is empty and the join is still asked for.
    std::vector<EcoAddress> candidates;
    for (const auto& device : m_model.discovery().devices())
        candidates.push_back({ device.host, kPhonePort });
    m_room.join(m_code->text().toStdString(), "code", candidates, m_asDisplay->isChecked() ? 'd' : 'c');
}

// Derives everything shown from the models, so it can run at any time and any number of times with
// the same result.
void RoomPanel::refresh()
{
    const bool available = m_room.available();
    const auto& state = m_room.state();
    // The tests run in this order so that an empty state is not dereferenced. When `joined` is
    // true the state is present, which the block below relies on.
    const bool joined = available && state && state->joined;
    // Exactly one of the three parts is visible: `joined` implies available, and the middle line
    // covers available without a room.
    m_unavailable->setVisible(!available);
    m_startAndJoin->setVisible(available && !joined);
    m_joined->setVisible(joined);

    const bool busy = m_room.busy();
    m_start->setEnabled(!busy);
    // Join needs both an idle room model and a field that is not blank, while Start needs just the
    // idle model.
    m_join->setEnabled(!busy && !EcoRoom::isBlank(m_code->text().toStdString()));
    m_progress->setVisible(busy);

    // Outside a room the code, QR and cards keep their old contents, which is harmless to the eye
    // because m_joined is hidden. They are refilled here before the page is painted with them
    // again.
    if (joined) {
        m_roomCode->setText(codeForm(state->code));
        const bool leads = state->leaderId == state->selfId;
        // Other members get no link even if the model could give one. The empty value then both
        // hides the copy button and goes to the QR view in place of a text.
        const auto link = leads ? m_room.joinLink() : std::nullopt;
        m_copyLink->setVisible(link.has_value());
        m_qr->setText(link);
        m_members->refresh(*state);
        m_queue->refresh(*state);
    }

    // Handled outside the joined block, so a notice also shows while joining or when rooms are
    // unavailable. Without one the old text stays in the hidden line.
    const auto& notice = m_room.notice();
    if (notice)
        m_noticeText->setText(QString::fromStdString(*notice));
    m_notice->setVisible(notice.has_value());
}

} // namespace quillon
