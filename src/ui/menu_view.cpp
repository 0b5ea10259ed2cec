/*
 * Builds the menu window's column once, then keeps it current by two separate paths. Model changes
 * reach `refresh` through a watch, which shows or hides the banner, the empty state and the
 * notice. Layout changes reach `event` as a LayoutRequest, and `fitHeight` then pins the window to
 * its content's height and announces it. The picker and the page stack are tied together by page
 * index, which `tab` hands out.
 */
#include "ui/menu_view.h"

#include "models/mac_model.h"
#include "models/receiver_model.h"
#include "ui/button_face.h"
#include "ui/device_card_list.h"
#include "ui/empty_phones.h"
#include "ui/hero_card.h"
#include "ui/incoming_cards.h"
#include "ui/mini_receive.h"
#include "ui/model_watch.h"
#include "ui/music_panel.h"
#include "ui/party_panel.h"
#include "ui/permission_banner.h"
#include "ui/segmented_picker.h"
#include "ui/theme.h"
#include "ui/themed_label.h"
#include "ui/window_registry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillon {
namespace {

constexpr int kAreaSpacing = 10;

QPushButton* barButton(const char* name, const QString& text, const std::string& symbol, QWidget* parent)
{
    auto* button = makeThemedButton(ThemedFace::Style::borderless, ThemedFace::Size::regular, text, parent);
    button->setObjectName(QString::fromLatin1(name));
    setSymbol(*button, symbol);
    ButtonFace::edit<ThemedFace>(*button, [&](ThemedFace& face) { face.textRole = FontRole::callout; });
    return button;
}

// One segment's page: a column at the top of the area.
QVBoxLayout* pageColumn(QStackedWidget* pages, const char* name)
{
    // The page starts without a parent; `addWidget` below gives it to the stack, which then owns
    // it.
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kAreaSpacing);
    // Keeps a few cards at the top of the area; without it they would spread over the spare
    // height.
    layout->setAlignment(Qt::AlignTop);
    pages->addWidget(page);
    return layout;
}

} // namespace

// The view keeps `model` by reference and the Open window button captures `windows` by reference,
// so both must outlive it.
MenuView::MenuView(MacModel& model, const WindowRegistry& windows, Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_picker(new SegmentedPicker({ { tr("Phones"), "phones" }, { tr("Music"), "music" }, { tr("Party"), "party" } }, this))
    , m_pages(new QStackedWidget)
    , m_banner(new PermissionBanner(workspace))
    , m_empty(new EmptyPhones)
    , m_notice(new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::secondary, this))
{
    setWindowTitle(QStringLiteral("Quillon"));
    setFixedWidth(kWidth);
    m_picker->setObjectName(QStringLiteral("menuPicker"));
    m_notice->setObjectName(QStringLiteral("menuNotice"));
    m_notice->setWrapped(0);

    // Phones: the permission banner while needed, the TVs' remotes, then every device's card.
    QVBoxLayout* phones = pageColumn(m_pages, "phonesPage");
    phones->addWidget(m_banner);
    phones->addWidget(DeviceCardList::tvCards(model, true, kAreaSpacing, nullptr));
    phones->addWidget(m_empty);
    phones->addWidget(DeviceCardList::phoneCards(model, true, kAreaSpacing, nullptr));
    // The order in which the pages are added gives them the indexes 0, 1 and 2, which the picker's
    // handler and `tab` count on. A page put in between would shift them.
    pageColumn(m_pages, "musicPage")->addWidget(new MusicPanel(model));
    pageColumn(m_pages, "partyPage")->addWidget(new PartyPanel(model));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("menuArea"));
    scroll->setFixedHeight(kAreaHeight);
    scroll->setFrameShape(QFrame::NoFrame);
    // The pages follow the viewport's width, so with the horizontal bar off their content wraps or
    // shrinks to fit instead of running out of reach.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(m_pages);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after `setWidget`, which turns this fill on; left on, it would cover the
    // background that `paintEvent` draws.
    m_pages->setAutoFillBackground(false);

    auto* open = barButton("openWindowButton", tr("Open window"), "macwindow", this);
    auto* stop = barButton("stopAllButton", tr("Stop all"), "speaker.slash.fill", this);
    auto* quit = barButton("quitButton", tr("Quit"), std::string(), this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(open);
    bottom->addStretch(1);
    bottom->addWidget(stop);
    bottom->addWidget(quit);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    layout->addWidget(new IncomingCards(model.rx(), true, this));
    layout->addWidget(new HeroCard(model, true, this));
    layout->addWidget(new MiniReceive(model.rx(), this));
    layout->addWidget(m_picker);
    layout->addWidget(scroll);
    layout->addWidget(m_notice);
    layout->addLayout(bottom);
    fitHeight();

    // The stack shows its first page, Phones, by itself, so only the picker needs its starting
    // value.
    m_picker->setValue("phones");
    connect(m_picker, &SegmentedPicker::chosen, this, [this](const std::string& value) {
        m_picker->setValue(value);
        // Whatever is neither "phones" nor "music" leads to index 2, so a fourth segment would
        // need its own case here.
        m_pages->setCurrentIndex(value == "phones" ? 0 : value == "music" ? 1 : 2);
    });
    // The registered opener raises the window when it is open and brings the app forward.
    connect(open, &QPushButton::clicked, this, [&windows] { windows.open("main"); });
    connect(stop, &QPushButton::clicked, this, [this] { m_model.stopAllSpeakers(); });
    // Ends the event loop; the application finishes open recordings on its way out.
    connect(quit, &QPushButton::clicked, this, [] { QCoreApplication::quit(); });
    // Gives the platform's standard quit key the same effect as the Quit button.
    auto* quitKey = new QShortcut(QKeySequence::Quit, this);
    connect(quitKey, &QShortcut::activated, this, [] { QCoreApplication::quit(); });

    new ModelWatch({ &m_model }, [this] { refresh(); }, this);
    // The watch acts only on later changes, so the first state is filled in here.
    refresh();
}

bool MenuView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The window's own layout sets only a least height, which lines that wrap at this width
    // outgrow and which never shrinks back; the content's height at this width is the one.
    if (event->type() == QEvent::LayoutRequest)
        fitHeight();
    return handled;
}

// Asks the layout, margins included, how tall it is at the fixed width, and makes that both the
// least and the greatest height.
void MenuView::fitHeight()
{
    const int height = layout()->totalHeightForWidth(kWidth);
    // The limits are compared as well as the height: a height that happens to be right but is not
    // fixed could still be changed. Leaving early when all three agree keeps `heightFitted` from
    // going out for nothing.
    if (height == this->height() && minimumHeight() == height && maximumHeight() == height)
        return;
    setFixedHeight(height);
    emit heightFitted();
}

int MenuView::tab() const
{
    return m_pages->currentIndex();
}

void MenuView::refresh()
{
    m_banner->setVisible(m_model.needsPermission());
    m_empty->setVisible(m_model.discovery().devices().empty());
    m_empty->setSearching(m_model.discovery().serviceReachable());
    // Hiding the notice takes its line out of the window's column, and the LayoutRequest that
    // follows brings the new height through `event`. The banner and the empty state sit inside the
    // scroll area, whose height is fixed, so they do not change the window's.
    m_notice->setVisible(m_model.notice().has_value());
    m_notice->setText(QString::fromStdString(m_model.notice().value_or(std::string())));
}

void MenuView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::windowMaterial());
    QColor background = Theme::windowBackground();
    // Replaces the theme colour's own alpha, so the background tints the material at 35 percent.
    // White over opaque black would give a grey of about 89 of 255.
    background.setAlphaF(0.35f);
    painter.fillRect(rect(), background);
}

} // namespace quillon
