#pragma once

#include <QWidget>

class QPushButton;

namespace quillon {

class MacModel;
class RoundedTextField;
class SegmentedPicker;

// Party controls for every phone at once: the Auto DJ mode, a short announcement and one button
// that stops every speaker. Keeps only the text being typed. The same layout on the page and in
// the menu-bar window.
class PartyPanel : public QWidget {
    Q_OBJECT
public:
    explicit PartyPanel(MacModel& model, QWidget* parent = nullptr);

private:
    QWidget* makeAutoDj();
    QWidget* makeAnnouncement();
    QWidget* makeStop();
    void send();
    void refresh();

    MacModel& m_model; // not owned
    SegmentedPicker* m_dj = nullptr;
    RoundedTextField* m_text = nullptr;
    QPushButton* m_send = nullptr;
};

} // namespace quillon
