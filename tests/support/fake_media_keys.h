#pragma once

#include "platform/media_key_service.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillon::test {

// Records what the model publishes as now playing.
class FakeMediaKeys final : public MediaKeyService {
public:
    struct NowPlaying {
        std::optional<std::string> title;
        bool playing = false;
        bool operator==(const NowPlaying&) const = default;
    };

    void setNowPlaying(const std::optional<std::string>& title, bool playing) override
    {
        calls.push_back({ title, playing });
    }

    std::optional<NowPlaying> last() const
    {
        return calls.empty() ? std::nullopt : std::optional<NowPlaying>(calls.back());
    }

    std::vector<NowPlaying> calls;
};

} // namespace quillon::test
