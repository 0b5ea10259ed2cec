/*
 * Builds and updates a full-window party screen: what plays now on the left, how to join and the
 * coming songs on the right. The constructor creates every widget once; afterwards refresh() only
 * changes texts and visibility from the main model and the room model. The queue has a fixed set
 * of rows, placed by a small list widget of its own instead of a Qt layout. Painting is separate:
 * the backdrop helper calls back paintBackdrop() for the gradient and its glows.
 */
#include "ui/display_view.h"

#include "models/mac_model.h"
#include "models/room_model.h"
#include "ui/aurora_backdrop.h"
#include "ui/fitting_label.h"
#include "ui/level_bars.h"
#include "ui/model_watch.h"
#include "ui/qr_code_view.h"
#include "ui/room_panel.h"
#include "ui/symbol_label.h"
#include "ui/symbols.h"
#include "ui/rounded_plate.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace quillon {
namespace {

QColor white(double opacity)
{
    return Theme::withOpacity(Qt::white, opacity);
}

QFont sized(int pixels, QFont::Weight weight, qreal tracking = 0)
{
    QFont font = Theme::font(FontRole::body, weight);
    font.setPixelSize(pixels);
    // Without tracking the font keeps its own letter spacing.
    if (tracking > 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

// A fixed colour: the display is dark whatever the appearance.
ThemedLabel* label(const QFont& font, QColor color, const char* name)
{
    auto* shown = new ThemedLabel(FontRole::body, QFont::Normal, [color] { return color; });
    shown->setFont(font);
    shown->setObjectName(QString::fromLatin1(name));
    return shown;
}

} // namespace

// One place of the queue: its number, the song's title ("…" when no phone here offers it) and
// the song's likes, when it has any.
class DisplayView::UpNextRow : public QWidget {
public:
    // Positions count from 0 and the shown numbers from 1: position 0 is named "upNext:0" and
    // reads 1.
    explicit UpNextRow(size_t position)
        : m_title(new FittingLabel(sized(26, QFont::DemiBold), 1, 0.6, this))
        , m_likes(new QWidget(this))
        , m_likeCount(label(sized(20, QFont::DemiBold), Theme::red(), "upNextLikeCount"))
    {
        setObjectName(QStringLiteral("upNext:") + QString::number(position));
        auto* number = label(sized(26, QFont::Bold), Theme::cyan(), "upNextNumber");
        number->setParent(this);
        number->setText(QString::number(position + 1));
        // A fixed width makes the titles of all rows start at the same place.
        number->setFixedWidth(34);
        number->setAlignment(Qt::AlignCenter);
        m_title->setObjectName(QStringLiteral("upNextTitle"));
        QPalette palette = m_title->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        m_title->setPalette(palette);
        m_likes->setObjectName(QStringLiteral("upNextLikes"));
        auto* likes = new QHBoxLayout(m_likes);
        likes->setContentsMargins(0, 0, 0, 0);
        likes->setSpacing(6);
        // The heart is as tall as a line of the count beside it.
        likes->addWidget(new SymbolLabel("heart.fill", QFontMetrics(sized(20, QFont::DemiBold)).height(),
                                         [] { return Theme::red(); }),
                         0, Qt::AlignVCenter);
        likes->addWidget(m_likeCount, 0, Qt::AlignVCenter);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 8, 0, 8);
        layout->setSpacing(12);
        layout->addWidget(number, 0, Qt::AlignVCenter);
        layout->addWidget(m_title, 1, Qt::AlignVCenter);
        layout->addWidget(m_likes, 0, Qt::AlignVCenter);
    }

    // Whether the row shows something else now.
    bool setSong(const std::optional<PoolSong>& song, int64_t likes)
    {
        const QString title = song ? QString::fromStdString(song->title) : QStringLiteral("…");
        const QString count = QString::number(likes);
        const bool liked = song && likes > 0;
        // The widgets themselves hold the last shown values, so no copy of the song is kept.
        // isHidden() gives the likes' own flag, which stays right while the row or the window is
        // not visible; isVisible() would report a change at each call then.
        if (title == m_title->fullText() && count == m_likeCount->text() && liked == !m_likes->isHidden())
            return false;
        m_title->setText(title);
        m_likeCount->setText(count);
        m_likes->setVisible(liked);
        return true;
    }

private:
    FittingLabel* m_title;
    QWidget* m_likes;
    ThemedLabel* m_likeCount;
};

// The shown rows at their natural heights, 22 apart, from the top. On a screen too low for all
// of them the last ones are cut off at the bottom instead of squeezing the join card above.
class DisplayView::UpNextList : public QWidget {
public:
    static constexpr int kSpacing = 22;

    // Takes ownership of the row. Rows are stacked in the order they are added.
    void add(QWidget* row)
    {
        row->setParent(this);
        m_rows.push_back(row);
    }

    // After rows were shown or hidden.
    void relayout()
    {
        // Both calls are needed: the first tells the column's layout about a new height, the
        // second places the rows even when the list keeps its size and so gets no resize event.
        updateGeometry();
        place();
    }

    // The width is left to the column. The gap is added only between shown rows: three rows of 40
    // need 3 * 40 + 2 * 22 = 164, and no shown row gives 0.
    QSize sizeHint() const override
    {
        int height = 0;
        for (const QWidget* row : m_rows)
            if (!row->isHidden())
                height += (height > 0 ? kSpacing : 0) + rowHeight(*row);
        return { 0, height };
    }
    // Lets the column's layout make the list lower than its rows; a child is clipped to its
    // parent, which cuts the last ones.
    QSize minimumSizeHint() const override { return { 0, 0 }; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    int rowHeight(const QWidget& row) const
    {
        // A row whose text wraps or shrinks may need another height at another width, so the
        // list's current width is asked for first.
        return row.hasHeightForWidth() ? row.heightForWidth(width()) : row.sizeHint().height();
    }

    void place()
    {
        // Hidden rows take no room and those after them move up. Three shown rows of 40 lie at 0,
        // 62 and 124.
        int y = 0;
        for (QWidget* row : m_rows) {
            if (row->isHidden())
                continue;
            const int height = rowHeight(*row);
            row->setGeometry(0, y, width(), height);
            y += height + kSpacing;
        }
    }

    std::vector<QWidget*> m_rows; // owned by this widget
};

DisplayView::DisplayView(MacModel& model, RoomModel& room, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_room(room)
    , m_backdrop(*this, [this](QPainter& painter) { paintBackdrop(painter); })
{
    setWindowTitle(QStringLiteral("Party display"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    // Promises Qt that each paint covers the whole widget, so it is not erased first. The opaque
    // gradient over the full rectangle in paintBackdrop() keeps that promise.
    setAttribute(Qt::WA_OpaquePaintEvent);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(48, 48, 48, 48);
    layout->setSpacing(44);
    // The left column takes all the width that the fixed right one leaves.
    layout->addWidget(makeLeftColumn(), 1);
    layout->addWidget(makeRightColumn(), 0);

    // Comes after both columns, because refresh() uses the widgets they create. Level changes are
    // watched apart from the rest of the model; the call below shows the first values without
    // waiting for a change.
    new ModelWatch({ &m_model, &m_model.levelChanges(), &m_room }, [this] { refresh(); }, this);
    refresh();
}

QWidget* DisplayView::makeLeftColumn()
{
    // Made without a parent, like most widgets below: the layout it is added to gives it one, and
    // with it an owner.
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("nowColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(22);

    auto* caption = label(sized(16, QFont::Bold, 3), white(0.55), "nowPlayingCaption");
    caption->setText(tr("NOW PLAYING"));
    m_title = new FittingLabel(sized(54, QFont::Black), 3, 0.5);
    m_title->setObjectName(QStringLiteral("nowPlayingTitle"));
    m_lyric = new FittingLabel(sized(38, QFont::DemiBold), 3, 0.6);
    m_lyric->setObjectName(QStringLiteral("lyric"));
    // These colours are read once, here, and put in the palettes; they do not follow a later
    // change of the theme.
    for (auto [shown, color] : { std::pair { m_title, QColor(Qt::white) }, { m_lyric, Theme::cyan() } }) {
        QPalette palette = shown->palette();
        palette.setColor(QPalette::WindowText, color);
        shown->setPalette(palette);
    }

    m_banner = new RoundedPlate(22, [] { return Theme::withOpacity(Theme::amber(), 0.85); });
    m_banner->setObjectName(QStringLiteral("announcementBanner"));
    m_announcement = new FittingLabel(sized(32, QFont::Bold), 2, 1);
    m_announcement->setObjectName(QStringLiteral("announcementText"));
    QPalette ink = m_announcement->palette();
    ink.setColor(QPalette::WindowText, Qt::black);
    m_announcement->setPalette(ink);
    auto* banner = new QHBoxLayout(m_banner);
    banner->setContentsMargins(22, 22, 22, 22);
    banner->setSpacing(14);
    banner->addWidget(new SymbolLabel("megaphone.fill", Symbols::box(30), [] { return QColor(Qt::black); }), 0,
                      Qt::AlignVCenter);
    banner->addWidget(m_announcement, 1, Qt::AlignVCenter);

    m_bars = new LevelBars(40);
    m_bars->setObjectName(QStringLiteral("displayLevel"));
    m_bars->setOpacity(0.8);

    layout->addWidget(caption);
    layout->addWidget(m_title);
    layout->addWidget(m_lyric);
    // Holds the title and lyric at the top and the banner and level bars at the bottom, whichever
    // of them are shown.
    layout->addStretch(1);
    layout->addWidget(m_banner);
    layout->addWidget(m_bars);
    return column;
}

QWidget* DisplayView::makeRightColumn()
{
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("roomColumn"));
    // A fixed width keeps a long title in the queue from taking room from the left column.
    column->setFixedWidth(360);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(22);

    m_joinCard = new QWidget;
    m_joinCard->setObjectName(QStringLiteral("joinTheParty"));
    auto* caption = label(sized(14, QFont::Bold, 3), white(0.55), "joinCaption");
    caption->setText(tr("JOIN THE PARTY"));
    m_qr = new QrCodeView(kQrSide, 14);
    m_qr->setObjectName(QStringLiteral("displayQr"));
    // The code is what people read from across the room: its type shrinks to the column rather
    // than lose a character.
    m_code = new FittingLabel(sized(34, QFont::Black, 3), 1, 0.4);
    m_code->setObjectName(QStringLiteral("displayCode"));
    QPalette codeInk = m_code->palette();
    codeInk.setColor(QPalette::WindowText, Qt::white);
    m_code->setPalette(codeInk);
    m_memberCount = label(Theme::font(FontRole::title3), white(0.7), "displayMemberCount");
    auto* codeColumn = new QWidget;
    auto* codeStack = new QVBoxLayout(codeColumn);
    codeStack->setContentsMargins(0, 0, 0, 0);
    codeStack->setSpacing(4);
    codeStack->addWidget(m_code);
    codeStack->addWidget(m_memberCount);
    auto* joinRow = new QHBoxLayout;
    joinRow->setSpacing(18);
    joinRow->addWidget(m_qr, 0, Qt::AlignVCenter);
    joinRow->addWidget(codeColumn, 1, Qt::AlignVCenter);
    auto* join = new QVBoxLayout(m_joinCard);
    join->setContentsMargins(0, 0, 0, 0);
    join->setSpacing(8);
    join->addWidget(caption);
    join->addLayout(joinRow);

    m_upNextCaption = label(sized(14, QFont::Bold, 3), white(0.55), "upNextCaption");
    m_upNextCaption->setText(tr("UP NEXT"));
    m_emptyQueue = label(Theme::font(FontRole::title3), white(0.6), "upNextEmpty");
    m_emptyQueue->setText(tr("Add songs from your phone"));
    m_hint = label(Theme::font(FontRole::title3), white(0.6), "displayHint");
    m_hint->setWordWrap(true);

    layout->addWidget(m_joinCard);
    layout->addWidget(m_upNextCaption);
    // The empty-queue text, the list and the hint share this place: refresh() shows exactly one of
    // them, depending on whether a room is joined and its queue has songs.
    layout->addWidget(m_emptyQueue);
    m_upNextList = new UpNextList;
    m_upNextList->setObjectName(QStringLiteral("upNextList"));
    // All rows exist from the start, and refresh() shows as many as the queue fills. A row's index
    // is its place in the queue.
    for (size_t position = 0; position < kUpNext; ++position) {
        m_upNext.push_back(new UpNextRow(position));
        m_upNextList->add(m_upNext.back());
    }
    layout->addWidget(m_upNextList);
    layout->addWidget(m_hint);
    // Takes up the spare height, so that the widgets above stay together at the top.
    layout->addStretch(1);
    return column;
}

// The title of the phone with the greatest `heard` among those that have one. With 30 for an
// untitled phone, 20 for "A" and 10 for "B", the result is "A"; it is empty when no phone has a
// title. Sorting pointers avoids copying the records, and phones with equal values come in no set
// order.
std::string DisplayView::nowPlayingTitle(const std::map<std::string, PhoneState>& phones)
{
    std::vector<const PhoneState*> heard;
    for (const auto& entry : phones)
        heard.push_back(&entry.second);
    std::sort(heard.begin(), heard.end(), [](const PhoneState* a, const PhoneState* b) { return a->heard > b->heard; });
    for (const PhoneState* phone : heard)
        if (!phone->title.empty())
            return phone->title;
    return {};
}

// The likes are keyed by owner and song joined with a bar, so owner "p1" and song "7" are looked
// up as "p1|7". The value is a set, in which each member counts once; a key that is absent means
// no likes.
int64_t DisplayView::likeCount(const std::map<std::string, std::set<std::string>>& likes, const std::string& owner,
                               const std::string& songId)
{
    const auto found = likes.find(owner + "|" + songId);
    return found == likes.end() ? 0 : static_cast<int64_t>(found->second.size());
}

void DisplayView::refresh()
{
    // An empty title also serves below as the sign that nothing plays: it brings the waiting text
    // and turns the level bars inactive.
    const std::string title = nowPlayingTitle(m_model.phones());
    m_title->setText(title.empty() ? tr("Waiting for the music…") : QString::fromStdString(title));
    m_lyric->setText(QString::fromStdString(m_model.lyric()));
    m_lyric->setVisible(!m_model.lyric().empty());
    m_announcement->setText(QString::fromStdString(m_model.announcement()));
    m_banner->setVisible(!m_model.announcement().empty());
    m_bars->setLevel(m_model.level());
    m_bars->setActive(!title.empty());

    const auto& state = m_room.state();
    // False too when there is no room state at all, so everything below that reads the state is
    // guarded by `joined`.
    const bool joined = state && state->joined;
    m_joinCard->setVisible(joined);
    m_upNextCaption->setVisible(joined);
    m_emptyQueue->setVisible(joined && state->queue.empty());
    m_hint->setVisible(!joined);
    // The rows are placed again only when what they show changed: the models change ten times a
    // second while the desktop's sound plays.
    bool rowsChanged = false;
    for (size_t position = 0; position < kUpNext; ++position) {
        const bool queued = joined && position < state->queue.size();
        // Equal values mean that the visibility is about to flip: hidden but queued, or shown but
        // no longer queued. It must be read before setVisible() changes it.
        rowsChanged |= m_upNext[position]->isHidden() == queued;
        m_upNext[position]->setVisible(queued);
        if (!queued)
            continue;
        const EcoRoom::QueueItem& item = state->queue[position];
        // Liked by the song's phone and id, not by the queue's owner id.
        const std::optional<PoolSong> song = m_model.findPoolSong(item.owner, item.songId);
        // The compound assignment always calls setSong(); a short-circuiting "or" would skip the
        // update of every row after the first change. A song that no phone offers counts as 0
        // likes, whatever the likes hold.
        rowsChanged |= m_upNext[position]->setSong(song, song ? likeCount(m_model.likes(), song->owner, song->songID) : 0);
    }
    m_upNextList->setVisible(joined && !state->queue.empty());
    // Only after the loop, when each row has its final text and visibility, since both decide the
    // heights.
    if (rowsChanged)
        m_upNextList->relayout();
    // The code, link and member count are set only while joined; otherwise they keep their old
    // values on the hidden join card.
    if (joined) {
        m_qr->setText(m_room.joinLink());
        m_code->setText(RoomPanel::codeForm(state->code));
        m_memberCount->setText(tr("%1 in the room").arg(state->members.size()));
    } else {
        m_hint->setText(m_room.available() ? tr("Start or join a room in the Party room tab to show the code here.")
                                                    : tr("Party rooms are not available yet."));
    }
}

std::vector<QWidget*> DisplayView::upNextRows() const
{
    // Includes the hidden rows, in queue order, as plain widgets because the row type is private
    // to this class's implementation.
    return { m_upNext.begin(), m_upNext.end() };
}

void DisplayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_backdrop.paint(painter);
}

void DisplayView::paintBackdrop(QPainter& painter)
{
    QLinearGradient backdrop(0, 0, 1, 1);
    // Coordinates from 0 to 1 span the filled rectangle, so the gradient runs from corner to
    // corner at any window size.
    backdrop.setCoordinateMode(QGradient::ObjectBoundingMode);
    backdrop.setColorAt(0, QColor::fromRgbF(0.04f, 0.05f, 0.12f));
    backdrop.setColorAt(1, QColor::fromRgbF(0.14f, 0.07f, 0.28f));
    painter.fillRect(rect(), backdrop);

    const struct {
        QColor color;
        double opacity;
        int frameWidth;
        QPointF offset;
    } glows[] = {
        { Theme::violet(), 0.25, 600, { 360, -260 } },
        { Theme::cyan(), 0.18, 520, { -380, 300 } },
    };
    for (const auto& glow : glows) {
        QColor color = glow.color;
        // The strength goes into the colour's alpha, so that the gradient painted before shows
        // through the glows.
        color.setAlphaF(static_cast<float>(glow.opacity));
        AuroraBackdrop::drawGlow(painter, QRectF(rect()), color, glow.frameWidth, 140, glow.offset);
    }
}

} // namespace quillon
