#pragma once

#include "platform/power_source.h"

namespace quillon::test {

// Power sources as the test sets them; none (no information) at first.
class FakePowerSource final : public PowerSource {
public:
    std::optional<std::vector<Description>> sources() const override { return list; }

    std::optional<std::vector<Description>> list;
};

} // namespace quillon::test
