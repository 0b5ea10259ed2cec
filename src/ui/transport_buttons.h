#pragma once

#include "models/phone_state.h"

#include <QWidget>

#include <optional>
#include <string>

class QPushButton;

namespace quillon {

class MacModel;

// Previous, play/pause and next for one device, drawn plain. Each sends its word to that
// device alone. The play/pause symbol shows what a tap sends: "play" to a device known to be
// paused, "pause" to every other.
class TransportButtons : public QWidget {
    Q_OBJECT
public:
    // `playFontSize`: the play/pause symbol's text size; previous and next take the body's.
    TransportButtons(MacModel& model, int spacing, qreal playFontSize, QWidget* parent = nullptr);

    void setHost(const std::string& host) { m_host = host; }
    void refresh(const PhoneState& state);

    static std::string playPauseCommand(const std::optional<bool>& playing);
    static std::string playPauseSymbol(const std::optional<bool>& playing);

private:
    void send(const std::string& word);

    MacModel& m_model; // not owned
    std::string m_host;
    QPushButton* m_playPause;
    std::string m_playPauseCommand = "pause"; // as last drawn
};

} // namespace quillon
