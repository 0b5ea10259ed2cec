#pragma once

#include <QWidget>

#include <cstdint>

namespace quillon {

class Card;
class MacModel;
class SwitchRow;
class SymbolLabel;
class ThemedLabel;
class Workspace;

// The Settings page: General (open at login, keyboard shortcuts, push-to-talk), the shortcut
// table while the shortcuts are on, the audio facts, what Quillon needs from this desktop (the
// sound server, a microphone, the local network) with the settings that give it, and About with the version, the links and Quit. The switches show the model and write to it.
class SettingsPanel : public QWidget {
    Q_OBJECT
public:
    SettingsPanel(MacModel& model, Workspace& workspace, QWidget* parent = nullptr);

    // "1.0 (1)": the version and the build number, each with its stand-in when the build gave none.
    static QString versionText(const QString& version, const QString& build);
    // This build's.
    static QString versionText();

private:
    void refresh();
    static void showWarning(SymbolLabel& status, bool warn);
    // The desktop sound row's detail: where the sound comes from, or that its server is away.
    static QString captureDetail(bool soundServer);
    // The local network row's detail: the port listened on when it is not the phones' own, and
    // what to let through, or why no phone can be found.
    static QString networkDetail(bool reachable, uint16_t port);

    MacModel& m_model; // not owned
    SwitchRow* m_login;
    SwitchRow* m_hotkeys;
    SwitchRow* m_mic;
    Card* m_shortcuts;
    SymbolLabel* m_captureStatus = nullptr;
    ThemedLabel* m_captureDetail = nullptr;
    SymbolLabel* m_networkStatus = nullptr;
    ThemedLabel* m_networkDetail = nullptr;
};

} // namespace quillon
