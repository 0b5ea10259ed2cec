/*
 * Builds the card's labels, buttons and block menu once, then lets setRequest fill in whatever
 * depends on the request. The same call serves later updates, so the widgets and their connections
 * stay as they are while the texts change. Each answer reads m_request at the moment of the click
 * and hands it to the receiver model, which decides what becomes of the card. Painting adds only
 * the tinted panel behind the child widgets.
 */
#include "ui/incoming_card.h"

#include "models/receiver_model.h"
#include "ui/button_face.h"
#include "ui/pulsing_symbol.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {
namespace {

// The menu's text shows "&" as itself, not as a mnemonic mark.
QString menuText(const QString& text)
{
    // replace() changes the string in place, so it works on a copy. "Tom & Co" becomes "Tom &&
    // Co", which the menu shows with a single ampersand.
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// m_block is created from m_menu, so m_menu must stay declared before it in the class. The labels
// and the block action start without text.
IncomingCard::IncomingCard(ReceiverModel& rx, const IncomingRequest& request, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_rx(rx)
    , m_request(request)
    , m_title(new ThemedLabel(FontRole::callout, QFont::DemiBold, ThemedLabel::Tone::primary, this))
    , m_detail(new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::secondary, this))
    , m_menu(new QMenu(this))
    , m_block(m_menu->addAction(QString()))
{
    // The name keeps the address given here; setRequest does not renew it, so a card must stay
    // with one address.
    setObjectName(QStringLiteral("incomingCard:") + QString::fromStdString(request.ip));
    m_title->setObjectName(QStringLiteral("incomingTitle"));
    m_detail->setObjectName(QStringLiteral("incomingDetail"));
    m_title->setWrapped(0);
    m_detail->setWrapped(0);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1); // centred beside the icon
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    texts->addStretch(1);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    // The phone symbol on its tinted disc, pulsing without end.
    auto* icon = new PulsingSymbol("iphone.gen3.radiowaves.left.and.right", 40, 20,
                                   [] { return Theme::withOpacity(Theme::accent(), 0.18); }, &Theme::accent, this);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    header->addLayout(texts, 1);

    const auto size = compact ? ThemedFace::Size::small : ThemedFace::Size::regular;
    auto* allow = makeThemedButton(ThemedFace::Style::prominent, size, tr("Allow"), this);
    allow->setObjectName(QStringLiteral("allowButton"));
    ButtonFace::edit<ThemedFace>(*allow, [](ThemedFace& face) {
        face.tint = &Theme::green;
        face.minimumLabelWidth = 54;
    });
    auto* always = makeThemedButton(ThemedFace::Style::bordered, size, tr("Always allow"), this);
    always->setObjectName(QStringLiteral("alwaysAllowButton"));
    auto* deny = makeThemedButton(ThemedFace::Style::bordered, size, tr("Deny"), this);
    deny->setObjectName(QStringLiteral("denyButton"));
    auto* more = makeThemedButton(ThemedFace::Style::borderless, size, QString(), this);
    more->setObjectName(QStringLiteral("moreButton"));
    setSymbol(*more, "ellipsis.circle");
    // The button shows a symbol and no text, so assistive tools need a name for it.
    more->setAccessibleName(tr("More"));

    m_menu->setObjectName(QStringLiteral("blockMenu"));
    m_block->setObjectName(QStringLiteral("blockAction"));
    // A destructive item: red, as the desktop shows one.
    m_menu->setStyleSheet(QStringLiteral("QMenu::item { color: %1; }").arg(Theme::red().name()));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(allow);
    buttons->addWidget(always);
    buttons->addWidget(deny);
    // Pushes the "more" button to the far end, away from the three direct answers.
    buttons->addStretch(1);
    buttons->addWidget(more);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    layout->addLayout(header);
    layout->addLayout(buttons);

    // Answers use a copy: the model's change removes this card while the call runs.
    connect(allow, &QPushButton::clicked, this, [this] { m_rx.accept(IncomingRequest(m_request), false); });
    // The flag is what separates the paired answers: "Always allow" passes true where "Allow"
    // passes false, and below, the block action declines with true where "Deny" declines with
    // false.
    connect(always, &QPushButton::clicked, this, [this] { m_rx.accept(IncomingRequest(m_request), true); });
    connect(deny, &QPushButton::clicked, this, [this] { m_rx.decline(IncomingRequest(m_request), false); });
    connect(m_block, &QAction::triggered, this, [this] { m_rx.decline(IncomingRequest(m_request), true); });
    // Opens the menu with its corner at the button's bottom left, in screen coordinates. popup()
    // returns at once, and the choice arrives later through the action's signal.
    connect(more, &QPushButton::clicked, this,
            [this, more] { m_menu->popup(more->mapToGlobal(QPoint(0, more->height()))); });

    // Comes last because it writes to the labels and the action made above.
    setRequest(request);
}

// The name goes in front of the translated phrase, which brings its own leading space: "Ann" gives
// "Ann wants to play on this desktop".
QString IncomingCard::titleText(const std::string& name)
{
    return QString::fromStdString(name) + tr(" wants to play on this desktop");
}

QString IncomingCard::detailText(const std::string& kind)
{
    // The fallback for an empty or unknown kind. The match is exact, so "Music" also ends up as
    // "sound".
    QString what = tr("sound");
    if (kind == "music")
        what = tr("music");
    else if (kind == "voice")
        what = tr("its microphone");
    return tr("It is sending %1. Allow it to hear it on your desktop's speakers.").arg(what);
}

void IncomingCard::setRequest(const IncomingRequest& request)
{
    // Stored as well as shown, so an answer given after an update carries the new request.
    m_request = request;
    m_title->setText(titleText(request.name));
    m_detail->setText(detailText(request.kind));
    m_block->setText(menuText(tr("Block ") + QString::fromStdString(request.name)));
}

void IncomingCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::accent();
    fill.setAlphaF(0.10f);
    QColor stroke = Theme::accent();
    stroke.setAlphaF(0.40f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(path, fill);
    painter.setPen(QPen(stroke, 1));
    // Half a pixel of inset keeps the one-pixel outline inside the widget instead of being cut at
    // its edge; the radius shrinks by the same half, from 14 to 13.5, to follow the fill's
    // corners.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13.5, 13.5);
}

} // namespace quillon
