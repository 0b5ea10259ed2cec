#pragma once

#include "eco/eco_room_state.h"
#include "models/phone_state.h"
#include "ui/kept_picture.h"

#include <QWidget>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillon {

class FittingLabel;
class LevelBars;
class MacModel;
class QrCodeView;
class RoomModel;
class ThemedLabel;

// The big-screen "Party display" window, always dark and without controls: on the left what
// plays now, the lyric, the announcement and a wide level meter; on the right how to join the
// room (QR code, code, member count) and what comes next, or a hint without a room. Starts
// nothing and changes nothing in the models.
class DisplayView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 900;
    static constexpr int kMinimumHeight = 560;
    static constexpr int kQrSide = 130;
    static constexpr size_t kUpNext = 7;

    DisplayView(MacModel& model, RoomModel& room, QWidget* parent = nullptr);

    // The title of the phone heard most recently among those that report one; empty for none.
    static std::string nowPlayingTitle(const std::map<std::string, PhoneState>& phones);
    // How many phones like the song.
    static int64_t likeCount(const std::map<std::string, std::set<std::string>>& likes, const std::string& owner,
                             const std::string& songId);

    // The "Up next" rows, shown or not, in queue order.
    std::vector<QWidget*> upNextRows() const;
    // How many times the backdrop was drawn (tests).
    int backdropRenders() const { return m_backdrop.renders(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class UpNextList;
    class UpNextRow;

    QWidget* makeLeftColumn();
    QWidget* makeRightColumn();
    void refresh();
    void paintBackdrop(QPainter& painter);

    MacModel& m_model;      // not owned
    RoomModel& m_room;      // not owned
    KeptPicture m_backdrop; // what lies under everything, drawn again only for a new size

    FittingLabel* m_title = nullptr;
    FittingLabel* m_lyric = nullptr;
    QWidget* m_banner = nullptr;
    FittingLabel* m_announcement = nullptr;
    LevelBars* m_bars = nullptr;
    QWidget* m_joinCard = nullptr;
    QrCodeView* m_qr = nullptr;
    FittingLabel* m_code = nullptr;
    ThemedLabel* m_memberCount = nullptr;
    ThemedLabel* m_upNextCaption = nullptr;
    ThemedLabel* m_emptyQueue = nullptr;
    UpNextList* m_upNextList = nullptr;
    std::vector<UpNextRow*> m_upNext;
    ThemedLabel* m_hint = nullptr;
};

} // namespace quillon
