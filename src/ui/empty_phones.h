#pragma once

#include "ui/card.h"

namespace quillon {

class Spinner;
class ThemedLabel;

// What the phones list shows while no phone is known: how to make one appear, and that the
// desktop keeps looking, or why it cannot.
class EmptyPhones : public Card {
    Q_OBJECT
public:
    explicit EmptyPhones(QWidget* parent = nullptr);

    // Whether phones can be looked for; when not, the line under the hint says why and what to do.
    void setSearching(bool searching);

private:
    Spinner* m_spinner;
    ThemedLabel* m_searching;
};

} // namespace quillon
