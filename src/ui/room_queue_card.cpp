/*
 * Turns each room state into two lists of rows, the queue and the songs on offer, and hands them
 * to keyed models that the list views display. The delegates read those same models to paint a row
 * and to decide its buttons, so what a row needs, including whether this desktop leads, is stored
 * in the row itself. A click comes back as a row number and button id and is passed to the room
 * model or the main model. The lists are not edited on a click; they change at the next refresh().
 */
#include "ui/room_queue_card.h"

#include "models/mac_model.h"
#include "models/room_model.h"
#include "ui/divider.h"
#include "ui/keyed_list_model.h"
#include "ui/row_list_view.h"
#include "ui/themed_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace quillon {
namespace {

// Used between buttons, between the content and the first button, and between the number and the
// title.
constexpr int kGap = 6;

// Room for a 26-pixel button or the body text, whichever is higher, plus 8. A 20-pixel font gives
// 34, a 30-pixel one 38. The delegates take the value once, when they are built.
int rowHeight()
{
    return std::max(26, QFontMetrics(Theme::font(FontRole::body)).height()) + 8;
}

// The text serves as the name too. The ink is a function, so the colour is looked up when the face
// is drawn.
RowDelegate::Button borderless(int id, const QString& text, bool enabled = true,
                               std::function<QColor()> ink = &Theme::primaryText)
{
    RowDelegate::Button button;
    button.id = id;
    button.name = text;
    button.text = text;
    ThemedFace face;
    face.ink = std::move(ink);
    button.face = { std::move(face) };
    button.enabled = enabled;
    return button;
}

// A line of body text shortened with "…" to `box`.
void drawLine(QPainter& painter, const QRect& box, const QString& text, const QColor& color)
{
    // The same font must both draw and measure the text, or the shortened line would not fit its
    // box. The width is held at 0 or more because a narrow row can leave a negative one.
    const QFont body = Theme::font(FontRole::body);
    painter.setFont(body);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(body).elidedText(text, Qt::ElideRight, std::max(0, box.width())));
}

} // namespace

// A queue item at its place, which is the identity of its row, with its pool song's title when
// a phone here offers it.
struct RoomQueueCard::QueueLine {
    // Counted from 0; number() shows it from 1.
    size_t position = 0;
    EcoRoom::QueueItem item;
    // Empty when the song was not found in the pool, which dims the title and disables Play now.
    std::optional<QString> title;
    // The same for every row of one refresh(). Keeping it here makes a change of leader count as a
    // change of the row in the comparison below.
    bool leads = false;

    // A song queued twice still gives two different keys. When the first item goes, the others
    // take over the keys before them, so rows change their contents instead of moving.
    std::string key() const { return std::to_string(position); }
    QString number() const { return QString::number(position + 1); }
    QString shownTitle() const { return title.value_or(tr("(song not available now)")); }
    QString text() const { return number() + QLatin1Char(' ') + shownTitle(); }
    bool operator==(const QueueLine&) const = default;
};

struct RoomQueueCard::OfferLine {
    PoolSong song;

    // Keyed by song, not by place, so a row keeps its identity when the pool's order changes.
    std::string key() const { return song.id(); }
    QString text() const { return QString::fromStdString(song.title); }
    bool operator==(const OfferLine&) const = default;
};

// The number in a 22-point column, the title (dimmed when no phone here offers the song) and,
// on the leading desktop, play now, play next (not on the first row) and remove.
class RoomQueueCard::QueueDelegate : public RowDelegate {
public:
    // Keeps a reference to the model, which must outlive the delegate.
    explicit QueueDelegate(const KeyedListModel<QueueLine>& queue)
        : RowDelegate(rowHeight(), 0, kGap)
        , m_queue(queue)
    {
    }

    // paint() asks for the buttons of a row each time it draws it, so this only reads the stored
    // line and does no lookup.
    std::vector<Button> buttons(const QModelIndex& index) const override
    {
        const QueueLine& line = m_queue.row(index.row());
        if (!line.leads)
            return {};
        // Disabled and not left out when the song is missing, so the row keeps its usual buttons.
        // The first row has ids kPlayNow and kRemove without kPlayNext, which is why a click must
        // be told by id and not by place.
        std::vector<Button> shown { borderless(kPlayNow, tr("Play now"), line.title.has_value()) };
        if (line.position > 0)
            shown.push_back(borderless(kPlayNext, tr("Play next")));
        shown.push_back(borderless(kRemove, tr("Remove"), true, &Theme::red));
        return shown;
    }

protected:
    void paintContent(QPainter& painter, const QRect& row, const QRect& content,
                      const QModelIndex& index) const override
    {
        const QueueLine& line = m_queue.row(index.row());
        const QFont body = Theme::font(FontRole::body);
        painter.setFont(body);
        painter.setPen(Theme::secondaryText());
        painter.drawText(QRect(content.left(), row.top(), 22, row.height()), Qt::AlignCenter, line.number());
        // With content starting at 0 the title starts at 28, after the 22-pixel column and the gap
        // of 6.
        const int x = content.left() + 22 + kGap;
        // right() of a QRect is its last pixel, hence the + 1: content from 0 to 199 leaves 200 -
        // 28 = 172 for the title.
        drawLine(painter, QRect(x, row.top(), content.right() + 1 - x, row.height()), line.shownTitle(),
                 line.title ? Theme::primaryText() : Theme::secondaryText());
    }

private:
    const KeyedListModel<QueueLine>& m_queue;
};

class RoomQueueCard::OfferDelegate : public RowDelegate {
public:
    explicit OfferDelegate(const KeyedListModel<OfferLine>& offers)
        : RowDelegate(rowHeight(), 0, kGap)
        , m_offers(offers)
    {
    }

    // Independent of the row and of who leads, since any member may add a song.
    std::vector<Button> buttons(const QModelIndex&) const override { return { borderless(kAddButton, tr("Add")) }; }

protected:
    void paintContent(QPainter& painter, const QRect& row, const QRect& content,
                      const QModelIndex& index) const override
    {
        drawLine(painter, QRect(content.left(), row.top(), content.width(), row.height()),
                 m_offers.row(index.row()).text(), Theme::primaryText());
    }

private:
    const KeyedListModel<OfferLine>& m_offers;
};

// Each model is created before the list and delegate that refer to it. Members are initialised in
// the order the header declares them, so that order must be kept there.
RoomQueueCard::RoomQueueCard(MacModel& model, RoomModel& room, QWidget* parent)
    : Card(16, parent)
    , m_model(model)
    , m_room(room)
    , m_heading(new ThemedLabel(FontRole::headline, QFont::Normal, ThemedLabel::Tone::primary))
    , m_emptyQueue(new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::secondary))
    , m_queue(new KeyedListModel<QueueLine>(this))
    , m_queueList(new RowListView(*m_queue, new QueueDelegate(*m_queue),
                                  [this](int row, int button) {
                                      // A copy, because the call below may bring a new room state,
                                      // and the refresh() that follows would replace the row while
                                      // its item is still in use.
                                      const EcoRoom::QueueItem item = m_queue->row(row).item;
                                      if (button == kPlayNow)
                                          m_model.playPoolSong(item.owner, item.songId);
                                      else if (button == kPlayNext)
                                          m_room.playNext(item);
                                      else
                                          m_room.removeFromQueue(item);
                                  }))
    , m_emptyPool(new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::secondary))
    , m_offers(new KeyedListModel<OfferLine>(this))
    , m_poolList(new RowListView(*m_offers, new OfferDelegate(*m_offers), [this](int row, int) {
        // A pool row has a single button, so its id is ignored.
        m_room.add(m_offers->row(row).song, m_model.livePeers());
    }))
{
    setObjectName(QStringLiteral("queueCard"));
    m_heading->setObjectName(QStringLiteral("queueHeading"));
    m_emptyQueue->setObjectName(QStringLiteral("emptyQueue"));
    m_emptyQueue->setText(tr("Nothing queued yet. Add a song from the pool below."));
    m_emptyQueue->setWordWrap(true);
    auto* addHeading = new ThemedLabel(FontRole::subheadline, QFont::DemiBold, ThemedLabel::Tone::primary);
    addHeading->setObjectName(QStringLiteral("addSongHeading"));
    addHeading->setText(tr("Add a song"));
    m_emptyPool->setObjectName(QStringLiteral("emptyRoomPool"));
    m_emptyPool->setText(
        tr("The song pool is empty. Open the Music & Pool tab and ask the phones for their songs."));
    m_emptyPool->setWordWrap(true);
    m_queueList->setObjectName(QStringLiteral("queueRows"));
    m_queueList->setAccessibleName(tr("Queue"));
    m_poolList->setObjectName(QStringLiteral("poolRows"));
    m_poolList->setAccessibleName(addHeading->text());

    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_heading);
    layout->addWidget(m_emptyQueue);
    layout->addWidget(m_queueList);
    layout->addWidget(new Divider);
    layout->addWidget(addHeading);
    layout->addWidget(m_emptyPool);
    layout->addWidget(m_poolList);
}

// Rebuilds both lists in full from the state and the pool, leaving it to sync() to bring the
// models in line.
void RoomQueueCard::refresh(const EcoRoomState& state)
{
    m_heading->setText(tr("Queue (%1)").arg(state.queue.size()));
    m_emptyQueue->setVisible(state.queue.empty());
    m_queueList->setVisible(!state.queue.empty());
    const bool leads = state.leaderId == state.selfId;
    std::vector<QueueLine> queued;
    queued.reserve(state.queue.size());
    for (size_t position = 0; position < state.queue.size(); ++position) {
        const EcoRoom::QueueItem& item = state.queue[position];
        // Looked up by owner and song id on every refresh, so a title appears or goes as the phone
        // offering the song does.
        const std::optional<PoolSong> song = m_model.findPoolSong(item.owner, item.songId);
        queued.push_back({ position, item, song ? std::optional(QString::fromStdString(song->title)) : std::nullopt,
                           leads });
    }
    m_queue->sync(std::move(queued));

    const std::vector<PoolSong>& songs = m_model.songs();
    std::vector<OfferLine> offered;
    // At most kPoolOffered rows: a pool of 45 songs gives the first 30, a pool of 12 gives all 12.
    for (size_t i = 0; i < std::min(songs.size(), kPoolOffered); ++i)
        offered.push_back({ songs[i] });
    // Both tests must come before sync(), which takes the vector's contents away.
    m_emptyPool->setVisible(offered.empty());
    m_poolList->setVisible(!offered.empty());
    m_offers->sync(std::move(offered));
}

} // namespace quillon
