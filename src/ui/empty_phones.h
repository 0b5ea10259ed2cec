#pragma once

#include "ui/card.h"

namespace quillon {

// What the phones list shows while no phone is known: how to make one appear, and that the
// desktop keeps looking.
class EmptyPhones : public Card {
    Q_OBJECT
public:
    explicit EmptyPhones(QWidget* parent = nullptr);
};

} // namespace quillon
