#pragma once

#include "ui/card.h"

namespace quillon {

class Dot;
class ReceiverModel;
class ThemedLabel;

// While no phone plays here: how to play on this desktop from a phone, under the name phones
// see, and whether the desktop is visible to them yet.
class PhoneGuideCard : public Card {
    Q_OBJECT
public:
    explicit PhoneGuideCard(const ReceiverModel& rx, QWidget* parent = nullptr);

private:
    void refresh();

    const ReceiverModel& m_rx; // not owned
    ThemedLabel* m_guide;
    Dot* m_dot;
    ThemedLabel* m_visibility;
};

} // namespace quillon
