#pragma once

#include "models/recording_item.h"
#include "ui/card.h"

#include <QString>

#include <cstdint>
#include <filesystem>

class QMenu;
class QPushButton;

namespace quillon {

class ReceiverModel;
class ThemedLabel;
class Workspace;

// One recording on the Recordings page: play or stop, the name with its duration and size, and
// show in the file manager, share and delete.
class RecordingRow : public Card {
    Q_OBJECT
public:
    RecordingRow(ReceiverModel& rx, Workspace& workspace, const RecordingItem& item, QWidget* parent = nullptr);

    const RecordingItem& item() const { return m_item; }
    // A new reading of the same file (its size or duration may have changed).
    void setItem(const RecordingItem& item);
    void setPlaying(bool playing);
    QMenu* shareMenu() const { return m_shareMenu; }

    // "m:ss" of the whole seconds; minutes go on past 59.
    static QString durationText(double seconds);
    // Decimal units, as the desktop's file manager writes sizes.
    static QString sizeText(int64_t bytes);
    // The file name without its last extension.
    static QString displayName(const std::filesystem::path& url);

private:
    void showItem();

    ReceiverModel& m_rx;     // not owned
    Workspace& m_workspace;  // not owned
    RecordingItem m_item;
    QPushButton* m_play;
    ThemedLabel* m_name;
    ThemedLabel* m_detail;
    QMenu* m_shareMenu;
};

} // namespace quillon
