#pragma once

#include "eco/eco_room_state.h"
#include "ui/card.h"

namespace quillon {

class MacModel;
class RoomModel;
class RowListView;
class ThemedLabel;
template <typename Row>
class KeyedListModel;

// The room's shared queue, numbered, with play now, play next and remove on the leading desktop;
// under it the first songs of the pool, which any member adds to the queue. Both are item views.
// Every change goes to the room model (or the main model's play-now) and comes back as a new
// room state.
class RoomQueueCard : public Card {
    Q_OBJECT
public:
    static constexpr size_t kPoolOffered = 30;
    // The buttons of a queue row, and of a pool row.
    enum QueueButton { kPlayNow, kPlayNext, kRemove };
    static constexpr int kAddButton = 0;

    RoomQueueCard(MacModel& model, RoomModel& room, QWidget* parent = nullptr);

    void refresh(const EcoRoomState& state);

    // A queue row reads its number and the song's title; a pool row the title.
    RowListView& queueList() const { return *m_queueList; }
    RowListView& poolList() const { return *m_poolList; }

private:
    struct QueueLine;
    struct OfferLine;
    class QueueDelegate;
    class OfferDelegate;

    MacModel& m_model; // not owned
    RoomModel& m_room; // not owned
    ThemedLabel* m_heading;
    ThemedLabel* m_emptyQueue;
    KeyedListModel<QueueLine>* m_queue; // owned by this card
    RowListView* m_queueList;
    ThemedLabel* m_emptyPool;
    KeyedListModel<OfferLine>* m_offers; // owned by this card
    RowListView* m_poolList;
};

} // namespace quillon
