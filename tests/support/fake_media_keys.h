#pragma once

#include "platform/media_key_service.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillon::test {

// Records what the model publishes as now playing and the command handlers it adds; press()
// is the desktop sending a command.
class FakeMediaKeys final : public MediaKeyService {
public:
    struct NowPlaying {
        std::optional<std::string> title;
        bool playing = false;
        bool operator==(const NowPlaying&) const = default;
    };

    Token addHandler(Command command, std::function<void()> handler) override
    {
        handlers.emplace(++lastToken, std::make_pair(command, std::move(handler)));
        return lastToken;
    }

    void removeHandler(Token token) override { handlers.erase(token); }

    void setNowPlaying(const std::optional<std::string>& title, bool playing) override
    {
        calls.push_back({ title, playing });
    }

    void press(Command command)
    {
        const auto current = handlers; // a handler may add or remove handlers
        for (const auto& [token, entry] : current)
            if (entry.first == command)
                entry.second();
    }

    std::optional<NowPlaying> last() const
    {
        return calls.empty() ? std::nullopt : std::optional<NowPlaying>(calls.back());
    }

    std::vector<NowPlaying> calls;
    std::map<Token, std::pair<Command, std::function<void()>>> handlers;
    Token lastToken = 0;
};

} // namespace quillon::test
