#pragma once

#include "eco/eco_room_join.h"
#include "eco/eco_room_manager.h"
#include "eco/eco_room_values.h"
#include "models/room_model.h"
#include "support/room_network.h"
#include "ui_test.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon::test {

// True where zbarimg is not installed; in CI, where it must be, that is a failure.
inline bool zbarMissing()
{
    if (!QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        return false;
    if (qEnvironmentVariableIsSet("CI"))
        ADD_FAILURE() << "zbarimg is missing (package zbar-tools)";
    return true;
}

// The text of the QR code in the picture as zbarimg reads it; none when it reads none.
inline std::optional<std::string> decodeQr(const QImage& picture)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qr.png"));
    EXPECT_TRUE(picture.save(file));
    QProcess process;
    process.start(QStandardPaths::findExecutable(QStringLiteral("zbarimg")),
                  { QStringLiteral("--raw"), QStringLiteral("-q"), file });
    EXPECT_TRUE(process.waitForFinished(10000));
    if (process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed().toStdString();
}

// The main model's room model on a room engine of this desktop, whose sends are recorded. The engine
// takes its code, address and name from the test.
class RoomUiTest : public UiTest {
protected:
    struct Sent {
        ControlType kind;
        std::string ip;
        std::string text;
    };

    // The engine as this desktop: id "m001", the address and name given; its first room gets
    // `code`.
    void attachEngine(std::optional<std::string> ip = "192.168.1.20", std::string name = "Studio Mac",
                      std::string code = "K7M4QX")
    {
        EcoRoomManager::Hooks hooks;
        hooks.selfName = [name] { return name; };
        hooks.selfIp = [ip] { return ip; };
        hooks.enabled = [this] { return roomsOn; };
        hooks.send = [this](ControlType kind, const std::string& to, uint16_t, const std::string& text) {
            sent.push_back({ kind, to, text });
        };
        hooks.later = [this](std::chrono::microseconds delay, Task task) {
            fixture.time.utility().postAfter(delay, std::move(task));
        };
        hooks.randomBits = [code] { return bitsOf(code); };
        hooks.announceTargets = [] { return std::vector<EcoRoomManager::Address> {}; };
        engine = EcoRoomManager::make("m001", std::move(hooks), fixture.time);
        room().attach(engine);
    }

    RoomModel& room() { return model->room(); }

    // The state the engine reports reaches the model on the main queue.
    void settle()
    {
        fixture.time.runReady();
        refreshViews();
    }

    // A phone's join, answered by the leading engine.
    void phoneJoins(const std::string& id, const std::string& ip, const std::string& name, char role = 'c')
    {
        const auto text = EcoRoom::Join { engine->state()->code, id, name, role }.encode();
        ASSERT_TRUE(text);
        engine->handle(ControlType::roomJoin, ip, 8765, *text);
        settle();
    }

    // A room led by a phone (a001 at 10.0.0.9) on a simulated network, with this desktop (m001
    // at 10.0.0.1) attached but not in it; the phone's room.
    EcoRoomState phoneHostsARoom()
    {
        network = std::make_unique<RoomNetwork>(fixture.time, RoomNetwork::Options {});
        phone = &network->add("a001", "10.0.0.9");
        RoomNetwork::Device& desktop = network->add("m001", "10.0.0.1");
        network->startTicking();
        room().attach(desktop.engine);
        const std::optional<EcoRoomState> hosted = phone->engine->create();
        EXPECT_TRUE(hosted);
        return hosted.value_or(EcoRoomState {});
    }

    // The 30 bits whose code is `code`.
    static uint32_t bitsOf(const std::string& code)
    {
        uint32_t bits = 0;
        for (char c : code)
            bits = bits * 32 + static_cast<uint32_t>(EcoRoom::codeAlphabet.find(c));
        return bits;
    }

    bool roomsOn = true;
    std::vector<Sent> sent;
    std::shared_ptr<EcoRoomManager> engine;
    std::unique_ptr<RoomNetwork> network;
    RoomNetwork::Device* phone = nullptr; // in `network`
};

} // namespace quillon::test
