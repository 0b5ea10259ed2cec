/*
 * Builds the main window's frame once, a sidebar beside a toolbar and a scrolling column, and
 * swaps the page inside that column. A choice in the sidebar goes through setTab() to showPage(),
 * which brings the selection, the titles and the page in line with m_tab. Changes in the models
 * refresh only the sidebar here and never rebuild the page; the panels get the models themselves.
 * The models, the workspace and the window registry are held by reference, so they must outlive
 * the view.
 */
#include "ui/main_window_view.h"

#include "models/mac_model.h"
#include "models/receiver_model.h"
#include "ui/aurora_backdrop.h"
#include "ui/divider.h"
#include "ui/incoming_cards.h"
#include "ui/main_toolbar.h"
#include "ui/model_watch.h"
#include "ui/music_panel.h"
#include "ui/notice_banner.h"
#include "ui/party_panel.h"
#include "ui/receive_panel.h"
#include "ui/recordings_panel.h"
#include "ui/room_panel.h"
#include "ui/section_title.h"
#include "ui/settings_panel.h"
#include "ui/sidebar_list.h"
#include "ui/speakers_panel.h"
#include "ui/status_footer.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

namespace quillon {
namespace {

QString titleOf(MacTab tab)
{
    const std::string_view title = rawValue(tab);
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

// The page headers; the Phones page draws its own.
std::optional<QString> subtitleOf(MacTab tab)
{
    switch (tab) {
    case MacTab::speakers: return std::nullopt;
    case MacTab::receive: return QObject::tr("Let phones play their microphone or music on this desktop.");
    case MacTab::music: return QObject::tr("Control the song pool and playback on every phone.");
    case MacTab::party: return QObject::tr("Auto DJ, announcements and one-tap stop.");
    case MacTab::recordings: return QObject::tr("Everything you recorded from phones playing on this desktop.");
    case MacTab::settings: return QObject::tr("Shortcuts, audio, permissions and about.");
    case MacTab::room: return QObject::tr("Start a room or join one. Everyone adds songs to a shared queue.");
    }
    return std::nullopt;
}

// The sidebar column's own background, under the list and the footer.
class SidebarColumn : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::windowMaterial());
    }
};

} // namespace

// The first page comes from the launch arguments, and m_tab is set before the body runs, so the
// showPage() at the end builds the right one. The widgets and the layout made here without a
// parent get one when they are added below.
MainWindowView::MainWindowView(MacModel& model, ReceiverModel& rx, Workspace& workspace, const WindowRegistry& windows,
                               std::function<bool()> roomsEnabled,
                               const std::vector<std::string>& arguments, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_rx(rx)
    , m_workspace(workspace)
    , m_windows(windows)
    , m_roomsEnabled(std::move(roomsEnabled))
    , m_tab(initialTab(arguments))
    , m_sidebar(new SidebarList)
    , m_title(new ThemedLabel(FontRole::title3, QFont::Bold, ThemedLabel::Tone::primary))
    , m_pageLayout(new QVBoxLayout)
{
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    // Left column: pages, divider, status.
    auto* sidebar = new SidebarColumn;
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setMinimumWidth(190);
    sidebar->setMaximumWidth(250);
    auto* sidebarLayout = new QVBoxLayout(sidebar);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    sidebarLayout->setSpacing(0);
    sidebarLayout->addWidget(m_sidebar, 1);
    sidebarLayout->addWidget(new Divider(sidebar));
    sidebarLayout->addWidget(new StatusFooter(m_model, m_rx, sidebar));

    // Right column: the backdrop under the toolbar and the scrolling page.
    auto* detail = new AuroraBackdrop;
    detail->setObjectName(QStringLiteral("detail"));
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(20, 10, 12, 6);
    m_title->setObjectName(QStringLiteral("navigationTitle"));
    toolbar->addWidget(m_title);
    toolbar->addStretch(1);
    toolbar->addWidget(new MainToolbar(m_model, detail));

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("pageColumn"));
    column->setMaximumWidth(760);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(24, 24, 24, 24);
    columnLayout->setSpacing(18);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    m_pageLayout->setSpacing(18);
    // The page has a layout of its own inside the column, so that replacing it leaves the notice
    // below it in place.
    columnLayout->addLayout(m_pageLayout);
    auto* notice = new NoticeBanner(m_model, column);
    notice->setObjectName(QStringLiteral("noticeBanner"));
    columnLayout->addWidget(notice);
    // Takes up the spare height, which keeps a short page at the top instead of spread over the
    // column.
    columnLayout->addStretch(1);

    auto* content = new QWidget;
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(0, 0, 0, 0);
    // The column takes the width up to its maximum; the two stretches share the rest evenly.
    centring->addStretch(1);
    // In a viewport 1000 wide the column stops at 760 and about 120 is left on either side; in one
    // 700 wide it takes nearly everything.
    centring->addWidget(column, 1000);
    centring->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which the centring relies on; without this it
    // would keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // The backdrop shows through.
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which turns the background fill on for the widget it is given.
    content->setAutoFillBackground(false);

    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    detailLayout->addLayout(toolbar);
    detailLayout->addWidget(scroll, 1);

    // The toolkit's split view: the sidebar can be dragged narrower, wider or away.
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(sidebar);
    split->addWidget(detail);
    // Index 1 is the detail side, which can't be dragged shut; the sidebar keeps the default and
    // can.
    split->setCollapsible(1, false);
    // Extra width goes to the detail side when the window grows, as the sidebar's stretch factor
    // stays 0.
    split->setStretchFactor(1, 1);
    split->setHandleWidth(1);
    // The sidebar starts at about 210, between its limits of 190 and 250. The splitter scales
    // these sizes to the width it really has.
    split->setSizes({ 210, kMinimumWidth });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    connect(m_sidebar, &SidebarList::selectionChanged, this, [this](std::optional<MacTab> tab) { setTab(tab); });

    // Watches both models, but only to decide whether the room's entry is shown.
    new ModelWatch({ &m_model, &m_rx }, [this] { refreshSidebar(); }, this);
    refreshSidebar();
    showPage();
}

MainWindowView::~MainWindowView() = default;

void MainWindowView::setTab(std::optional<MacTab> tab)
{
    // Also ends the loop if the sidebar reports back the selection that showPage() sets: m_tab
    // already holds the new value by then.
    if (tab == m_tab)
        return;
    m_tab = tab;
    showPage();
}

QString MainWindowView::navigationTitle() const
{
    // With nothing selected the window shows the Phones page, and its title says so; m_tab itself
    // stays empty.
    return titleOf(m_tab.value_or(MacTab::speakers));
}

void MainWindowView::refreshSidebar()
{
    m_sidebar->setRoomShown(m_roomsEnabled());
}

void MainWindowView::showPage()
{
    m_sidebar->setSelection(m_tab);
    m_title->setText(navigationTitle());
    setWindowTitle(navigationTitle());

    // Every page is made anew when chosen, as its state lasts only while it is shown. The old
    // one may be in the middle of a click of its own, so it goes once that is over.
    if (m_page) {
        m_page->hide();
        // The old page remains a child until its deferred deletion, so it gives up its name for a
        // search for "page" to find only the new one.
        m_page->setObjectName(QString());
        m_pageLayout->removeWidget(m_page);
        m_page->deleteLater();
    }
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("page"));
    auto* layout = new QVBoxLayout(m_page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    const MacTab tab = m_tab.value_or(MacTab::speakers);
    // The Receive page places its own request cards.
    if (tab != MacTab::receive)
        layout->addWidget(new IncomingCards(m_rx, false, m_page));
    // The Phones panel draws its own header.
    if (tab == MacTab::speakers)
        layout->addWidget(new SpeakersPanel(m_model, m_workspace, m_page));
    else
        layout->addWidget(new SectionTitle(titleOf(tab), subtitleOf(tab), m_page));
    // Adds the panel under the header made above. Phones falls to the default because its panel is
    // already in the layout.
    switch (tab) {
    case MacTab::receive: layout->addWidget(new ReceivePanel(m_model, m_rx, m_page)); break;
    case MacTab::music: layout->addWidget(new MusicPanel(m_model, m_page)); break;
    case MacTab::party: layout->addWidget(new PartyPanel(m_model, m_page)); break;
    case MacTab::room: layout->addWidget(new RoomPanel(m_model, m_model.room(), m_windows, m_page)); break;
    case MacTab::recordings: layout->addWidget(new RecordingsPanel(m_rx, m_workspace, m_page)); break;
    case MacTab::settings: layout->addWidget(new SettingsPanel(m_model, m_workspace, m_page)); break;
    default: break;
    }
    // This gives the page its parent. It has to come before show(), which would open a parentless
    // widget as a window of its own.
    m_pageLayout->addWidget(m_page);
    m_page->show(); // at once, not when the layout gets to it
}

} // namespace quillon
