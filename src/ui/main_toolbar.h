#pragma once

#include <QWidget>

namespace quillon {

class MacModel;
class ThemedButton;

// The main window's toolbar group: mute the stream, stop every speaker, play or stop the
// desktop's sound.
class MainToolbar : public QWidget {
    Q_OBJECT
public:
    explicit MainToolbar(MacModel& model, QWidget* parent = nullptr);

private:
    void refresh();

    MacModel& m_model; // not owned
    ThemedButton* m_mute;
    ThemedButton* m_stopAll;
    ThemedButton* m_play;
};

} // namespace quillon
