#pragma once

#include "platform/media_key_service.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

// The desktop's media keys and what it shows as playing: play/pause, play and pause all run
// one toggle action, next and previous their own. Main queue.
class MediaKeys {
public:
    using Action = std::function<void()>;

    explicit MediaKeys(MediaKeyService& service); // not owned; outlives this object
    ~MediaKeys();
    MediaKeys(const MediaKeys&) = delete;
    MediaKeys& operator=(const MediaKeys&) = delete;

    // Takes back earlier handlers, then offers the commands with these actions.
    void start(Action toggle, Action next, Action previous);
    void stop();

    // A title (none: nothing is shown) and whether it plays.
    void nowPlaying(const std::optional<std::string>& title, bool playing);

private:
    MediaKeyService& m_service; // not owned
    std::vector<MediaKeyService::Token> m_tokens;
};

} // namespace quillon
