/*
 * Registers actions with the media key service and keeps the returned tokens, which stop() later
 * uses to take the handlers back.
 */
#include "models/media_keys.h"

#include <utility>

namespace quillon {

MediaKeys::MediaKeys(MediaKeyService& service) : m_service(service) {}

MediaKeys::~MediaKeys()
{
    // The service outlives this object, so its handlers must go first.
    stop();
}

void MediaKeys::start(Action toggle, Action next, Action previous)
{
    using Command = MediaKeyService::Command;
    // Without this, a second start would leave two handlers per command.
    stop();
    const std::pair<Command, const Action&> commands[] = {
        { Command::togglePlayPause, toggle },
        { Command::play, toggle },
        { Command::pause, toggle },
        { Command::nextTrack, next },
        { Command::previousTrack, previous },
    };
    for (const auto& [command, action] : commands)
        m_tokens.push_back(m_service.addHandler(command, action));
}

void MediaKeys::stop()
{
    for (const MediaKeyService::Token token : m_tokens)
        m_service.removeHandler(token);
    // Emptying the list keeps a later stop, such as the destructor's, from removing a token twice.
    m_tokens.clear();
}

void MediaKeys::nowPlaying(const std::optional<std::string>& title, bool playing)
{
    m_service.setNowPlaying(title, playing);
}

} // namespace quillon
