#pragma once

#include <QWidget>

class QPushButton;

namespace quillon {

class MacModel;

// The main window's toolbar group: mute the stream, stop every speaker, play or stop the
// desktop's sound.
class MainToolbar : public QWidget {
    Q_OBJECT
public:
    explicit MainToolbar(MacModel& model, QWidget* parent = nullptr);

private:
    void refresh();

    MacModel& m_model; // not owned
    QPushButton* m_mute;
    QPushButton* m_stopAll;
    QPushButton* m_play;
};

} // namespace quillon
