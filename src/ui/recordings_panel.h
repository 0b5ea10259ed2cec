#pragma once

#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace quillon {

class Card;
class ReceiverModel;
class RecordingRow;
class ThemedLabel;
class Workspace;

// The Recordings page: the count with refresh and open-folder buttons, then a row for every
// recording, newest first, or the empty state. Lists the folder again whenever it is shown.
class RecordingsPanel : public QWidget {
    Q_OBJECT
public:
    RecordingsPanel(ReceiverModel& rx, Workspace& workspace, QWidget* parent = nullptr);

    // In list order.
    std::vector<RecordingRow*> rows() const;

    // "1 recording", "2 recordings".
    static QString countText(size_t count);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    ReceiverModel& m_rx;    // not owned
    Workspace& m_workspace; // not owned
    ThemedLabel* m_count;
    Card* m_empty;
    QVBoxLayout* m_rows;
};

} // namespace quillon
