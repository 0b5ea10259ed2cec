#pragma once

#include "eco/eco_room_state.h"
#include "models/pool_song.h"
#include "ui/card.h"
#include "ui/keyed_rows.h"

#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace quillon {

class MacModel;
class RoomModel;
class ThemedLabel;

// The room's shared queue, numbered, with play now, play next and remove on the leading desktop;
// under it the first songs of the pool, which any member adds to the queue. Every change goes to
// the room engine (or the main model's play-now) and comes back as a new room state.
class RoomQueueCard : public Card {
    Q_OBJECT
public:
    static constexpr size_t kPoolOffered = 30;

    RoomQueueCard(MacModel& model, RoomModel& room, QWidget* parent = nullptr);

    void refresh(const EcoRoomState& state);

    // The rows in their order.
    std::vector<QWidget*> queueRows() const;
    std::vector<QWidget*> poolRows() const;

private:
    class QueueRow;
    class PoolRow;
    struct Placed;

    MacModel& m_model; // not owned
    RoomModel& m_room; // not owned
    ThemedLabel* m_heading;
    ThemedLabel* m_emptyQueue;
    QVBoxLayout* m_queueLayout;
    KeyedRows<QueueRow> m_queueRows;
    ThemedLabel* m_emptyPool;
    QVBoxLayout* m_poolLayout;
    KeyedRows<PoolRow> m_poolRows;
};

} // namespace quillon
