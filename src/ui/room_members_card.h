#pragma once

#include "eco/eco_room_state.h"
#include "ui/card.h"

namespace quillon {

class RoomModel;
class RowListView;
class ThemedLabel;
template <typename Row>
class KeyedListModel;

// Who is in the room: the count, a hint for big rooms, and one row per member in an item view
// keyed by member id, with its kind of device, its name (its id when it has none), "Host"
// beside the leader and, on the leading desktop, "Remove" beside everyone else.
class RoomMembersCard : public Card {
    Q_OBJECT
public:
    static constexpr size_t kBigRoom = 30;
    static constexpr int kRemoveButton = 0;

    explicit RoomMembersCard(RoomModel& room, QWidget* parent = nullptr);

    void refresh(const EcoRoomState& state);

    // Each row reads the name, and ", Host" beside the leader.
    RowListView& memberList() const { return *m_list; }

private:
    struct MemberLine;
    class MemberDelegate;

    RoomModel& m_room; // not owned
    ThemedLabel* m_heading;
    ThemedLabel* m_bigRoomHint;
    KeyedListModel<MemberLine>* m_members; // owned by this card
    RowListView* m_list;
};

} // namespace quillon
