#pragma once

#include "eco/eco_room_state.h"
#include "ui/card.h"
#include "ui/keyed_rows.h"

class QVBoxLayout;

namespace quillon {

class RoomModel;
class ThemedLabel;

// Who is in the room: the count, a hint for big rooms, and one row per member with its kind of
// device, its name (its id when it has none), "Host" beside the leader and, on the leading
// desktop, "Remove" beside everyone else.
class RoomMembersCard : public Card {
    Q_OBJECT
public:
    static constexpr size_t kBigRoom = 30;

    explicit RoomMembersCard(RoomModel& room, QWidget* parent = nullptr);

    void refresh(const EcoRoomState& state);

private:
    class Row;

    RoomModel& m_room; // not owned
    ThemedLabel* m_heading;
    ThemedLabel* m_bigRoomHint;
    QVBoxLayout* m_rowLayout;
    KeyedRows<Row> m_rows;
};

} // namespace quillon
