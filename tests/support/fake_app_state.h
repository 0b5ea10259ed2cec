#pragma once

#include "platform/app_state.h"

namespace quillon::test {

// The application's focus as the test sets it; records attention requests.
class FakeAppState final : public AppState {
public:
    bool isActive() const override { return active; }
    void requestAttention() override { ++attentionRequests; }

    bool active = false;
    int attentionRequests = 0;
};

} // namespace quillon::test
