#pragma once

#include "ui/card.h"

#include <functional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace quillon {

class Divider;
class ReceiverModel;
class SwitchRow;

// Who can play here: do not disturb, notifications, recording everything, and the phones
// always allowed or blocked, each with "Remove".
class RulesCard : public Card {
    Q_OBJECT
public:
    explicit RulesCard(ReceiverModel& rx, QWidget* parent = nullptr);

private:
    // One list of names under its heading; hidden while empty.
    class NameList;

    void refresh();

    ReceiverModel& m_rx; // not owned
    SwitchRow* m_dnd;
    SwitchRow* m_notify;
    SwitchRow* m_recordAll;
    Divider* m_listsDivider;
    NameList* m_trusted;
    NameList* m_blocked;
};

} // namespace quillon
