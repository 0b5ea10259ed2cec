#pragma once

#include "platform/observable.h"

namespace quillon {

// An Observable that its owner announces by name, for a model with more than one kind of change:
// a model announces its frequent changes (levels) on one of these, so that only the views that
// show them wake up for them.
class Announcer final : public Observable {
public:
    void announce() const { changed(); }
};

} // namespace quillon
