#pragma once

#include "platform/audio_player.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quillon::test {

// Players made through factory(), one record per player, which the test plays out or fails.
class FakeAudioPlayers {
public:
    struct Player {
        std::filesystem::path file;
        bool startSucceeds = true;
        int starts = 0;
        int stops = 0;
        bool playing = false;
        bool destroyed = false;
        std::function<void()> ended; // what start() was given
    };

    // Files named here cannot be opened; starts of files named here fail.
    std::set<std::string> unopenable;
    std::set<std::string> unstartable;

    AudioPlayerFactory factory()
    {
        return [this](const std::filesystem::path& file) -> std::unique_ptr<AudioPlayer> {
            const std::string name = file.filename().string();
            if (unopenable.count(name))
                return nullptr;
            auto record = std::make_shared<Player>();
            record->file = file;
            record->startSucceeds = !unstartable.count(name);
            players.push_back(record);
            return std::make_unique<Handle>(record);
        };
    }

    // The file reached its end: the player says so, as a real one does from its own thread.
    void playOut(size_t index)
    {
        Player& player = *players.at(index);
        player.playing = false;
        if (player.ended)
            player.ended();
    }

    std::vector<std::shared_ptr<Player>> players; // in the order made

private:
    class Handle final : public AudioPlayer {
    public:
        explicit Handle(std::shared_ptr<Player> record) : m_record(std::move(record)) {}
        ~Handle() override
        {
            m_record->playing = false;
            m_record->destroyed = true;
        }
        bool start(std::function<void()> ended) override
        {
            ++m_record->starts;
            m_record->ended = std::move(ended);
            m_record->playing = m_record->startSucceeds;
            return m_record->playing;
        }
        bool isPlaying() const override { return m_record->playing; }
        void stop() override
        {
            ++m_record->stops;
            m_record->playing = false;
        }

    private:
        std::shared_ptr<Player> m_record;
    };
};

} // namespace quillon::test
