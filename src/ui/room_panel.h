#pragma once

#include "eco/eco_room_state.h"

#include <QWidget>

#include <optional>
#include <string>

class QPushButton;

namespace quillon {

class Card;
class MacModel;
class QrCodeView;
class RoomMembersCard;
class RoomModel;
class RoomQueueCard;
class RoundedTextField;
class ThemedLabel;
class ToggleSwitch;
class WindowRegistry;

// The party-room page: start a room or join one by code or link (also as a big-screen display);
// once in a room, its code, the QR code of its join link on the leading desktop, the big-screen,
// copy and leave buttons, and the members and queue cards. The room model's notice shows under
// it until tapped away. Keeps nothing of the room but the text being typed and the switch.
class RoomPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kQrSide = 150;

    RoomPanel(MacModel& model, RoomModel& room, const WindowRegistry& windows, QWidget* parent = nullptr);

    // A six-character code as its first three characters, "-" and its last three; any other
    // code unchanged.
    static QString codeForm(const std::string& code);

private:
    QWidget* makeStartAndJoin();
    QWidget* makeCodeCard();
    void refresh();
    void join();

    MacModel& m_model;                // not owned
    RoomModel& m_room;                // not owned
    const WindowRegistry& m_windows;  // not owned

    Card* m_unavailable;
    QWidget* m_startAndJoin = nullptr;
    QPushButton* m_start = nullptr;
    RoundedTextField* m_code = nullptr;
    QPushButton* m_join = nullptr;
    ToggleSwitch* m_asDisplay = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_joined;
    ThemedLabel* m_roomCode = nullptr;
    QPushButton* m_copyLink = nullptr;
    QrCodeView* m_qr = nullptr;
    RoomMembersCard* m_members;
    RoomQueueCard* m_queue;
    QWidget* m_notice;
    ThemedLabel* m_noticeText;
};

} // namespace quillon
