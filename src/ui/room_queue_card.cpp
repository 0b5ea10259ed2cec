#include "ui/room_queue_card.h"

#include "eco/eco_room_values.h"
#include "models/mac_model.h"
#include "models/room_model.h"
#include "ui/divider.h"
#include "ui/themed_button.h"
#include "ui/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace quillon {
namespace {

ThemedButton* borderless(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new ThemedButton(ThemedButton::Style::borderless, ThemedButton::Size::regular, text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// The rows of a list, 8 apart like the rest of the card, in a widget that hides while empty.
QWidget* rowStack(QVBoxLayout* layout, const char* name)
{
    auto* rows = new QWidget;
    rows->setObjectName(QString::fromLatin1(name));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    rows->setLayout(layout);
    return rows;
}

} // namespace

// A queue item with its position, which is the identity of its row.
struct RoomQueueCard::Placed {
    size_t position;
    EcoRoom::QueueItem item;
};

class RoomQueueCard::QueueRow : public QWidget {
public:
    QueueRow(RoomQueueCard& card, size_t position)
        : m_position(position)
        , m_number(new ThemedLabel(FontRole::body, QFont::Normal, ThemedLabel::Tone::secondary, this))
        , m_title(new ThemedLabel(FontRole::body, QFont::Normal, ThemedLabel::Tone::primary, this))
        , m_playNow(borderless(tr("Play now"), "playNowButton", this))
        , m_playNext(borderless(tr("Play next"), "playNextButton", this))
        , m_remove(borderless(tr("Remove"), "removeQueuedButton", this))
    {
        setObjectName(QStringLiteral("queued:") + QString::number(position));
        m_number->setObjectName(QStringLiteral("queuedNumber"));
        m_number->setText(QString::number(position + 1));
        m_number->setFixedWidth(22);
        m_number->setAlignment(Qt::AlignCenter);
        m_title->setObjectName(QStringLiteral("queuedTitle"));
        m_title->setElided(true);
        m_remove->setInk(&Theme::red);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_number, 0, Qt::AlignVCenter);
        layout->addWidget(m_title, 1, Qt::AlignVCenter);
        for (ThemedButton* button : { m_playNow, m_playNext, m_remove })
            layout->addWidget(button, 0, Qt::AlignVCenter);
        connect(m_playNow, &ThemedButton::clicked, this,
                [this, &card] { card.m_model.playPoolSong(m_item.owner, m_item.songId); });
        connect(m_playNext, &ThemedButton::clicked, this, [this, &card] { card.m_room.playNext(m_item); });
        connect(m_remove, &ThemedButton::clicked, this, [this, &card] { card.m_room.removeFromQueue(m_item); });
    }

    void setItem(const EcoRoom::QueueItem& item, const std::optional<PoolSong>& song, bool leads)
    {
        m_item = item;
        m_title->setText(song ? QString::fromStdString(song->title) : tr("(song not available now)"));
        m_title->setColor(song ? &Theme::primaryText : &Theme::secondaryText);
        m_playNow->setVisible(leads);
        m_playNow->setEnabled(song.has_value());
        m_playNext->setVisible(leads && m_position > 0);
        m_remove->setVisible(leads);
    }

private:
    const size_t m_position;
    ThemedLabel* m_number;
    ThemedLabel* m_title;
    ThemedButton* m_playNow;
    ThemedButton* m_playNext;
    ThemedButton* m_remove;
    EcoRoom::QueueItem m_item;
};

class RoomQueueCard::PoolRow : public QWidget {
public:
    PoolRow(RoomQueueCard& card, const PoolSong& song)
        : m_title(new ThemedLabel(FontRole::body, QFont::Normal, ThemedLabel::Tone::primary, this))
        , m_song(song)
    {
        setObjectName(QStringLiteral("poolSong:") + QString::fromStdString(song.id()));
        m_title->setObjectName(QStringLiteral("poolSongTitle"));
        m_title->setElided(true);
        auto* add = borderless(tr("Add"), "addSongButton", this);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_title, 1, Qt::AlignVCenter);
        layout->addWidget(add, 0, Qt::AlignVCenter);
        connect(add, &ThemedButton::clicked, this,
                [this, &card] { card.m_room.add(m_song, card.m_model.livePeers()); });
        setSong(song);
    }

    void setSong(const PoolSong& song)
    {
        m_song = song;
        m_title->setText(QString::fromStdString(song.title));
    }

private:
    ThemedLabel* m_title;
    PoolSong m_song;
};

RoomQueueCard::RoomQueueCard(MacModel& model, RoomModel& room, QWidget* parent)
    : Card(16, parent)
    , m_model(model)
    , m_room(room)
    , m_heading(new ThemedLabel(FontRole::headline, QFont::Normal, ThemedLabel::Tone::primary))
    , m_emptyQueue(new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::secondary))
    , m_queueLayout(new QVBoxLayout)
    , m_queueRows(m_queueLayout)
    , m_emptyPool(new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::secondary))
    , m_poolLayout(new QVBoxLayout)
    , m_poolRows(m_poolLayout)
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

    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_heading);
    layout->addWidget(m_emptyQueue);
    layout->addWidget(rowStack(m_queueLayout, "queueRows"));
    layout->addWidget(new Divider);
    layout->addWidget(addHeading);
    layout->addWidget(m_emptyPool);
    layout->addWidget(rowStack(m_poolLayout, "poolRows"));
}

void RoomQueueCard::refresh(const EcoRoomState& state)
{
    m_heading->setText(tr("Queue (%1)").arg(state.queue.size()));
    m_emptyQueue->setVisible(state.queue.empty());
    m_queueLayout->parentWidget()->setVisible(!state.queue.empty());
    const bool leads = state.leaderId == state.selfId;
    std::vector<Placed> placed;
    for (size_t position = 0; position < state.queue.size(); ++position)
        placed.push_back({ position, state.queue[position] });
    const auto show = [this, leads](QueueRow& row, const Placed& entry) {
        row.setItem(entry.item, m_model.findPoolSong(entry.item.owner, entry.item.songId), leads);
    };
    m_queueRows.sync(
        placed, [](const Placed& entry) { return std::to_string(entry.position); },
        [this, &show](const Placed& entry) {
            auto* row = new QueueRow(*this, entry.position);
            show(*row, entry);
            return row;
        },
        show);

    const std::vector<PoolSong>& songs = m_model.songs();
    const std::vector<PoolSong> offered(songs.begin(), songs.begin() + std::min(songs.size(), kPoolOffered));
    m_emptyPool->setVisible(offered.empty());
    m_poolLayout->parentWidget()->setVisible(!offered.empty());
    m_poolRows.sync(
        offered, [](const PoolSong& song) { return song.id(); },
        [this](const PoolSong& song) { return new PoolRow(*this, song); },
        [](PoolRow& row, const PoolSong& song) { row.setSong(song); });
}

std::vector<QWidget*> RoomQueueCard::queueRows() const
{
    const std::vector<QueueRow*> rows = m_queueRows.rows();
    return { rows.begin(), rows.end() };
}

std::vector<QWidget*> RoomQueueCard::poolRows() const
{
    const std::vector<PoolRow*> rows = m_poolRows.rows();
    return { rows.begin(), rows.end() };
}

} // namespace quillon
