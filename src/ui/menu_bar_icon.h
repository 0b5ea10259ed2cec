#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>

#include <optional>
#include <string_view>

namespace quillon {

class MacModel;
class ReceiverModel;

// The menu-bar (tray) icon: one symbol chosen from what the desktop is doing, chosen again
// whenever either model changes.
class MenuBarIcon : public QObject {
    Q_OBJECT
public:
    MenuBarIcon(const MacModel& model, const ReceiverModel& rx, QObject* parent = nullptr);

    static std::string_view iconName(const MacModel& model, const ReceiverModel& rx);
    // The desktop icon theme's symbolic icon that stands for the symbol.
    static QString themeName(std::string_view name);
    // The symbol as a tray icon that follows the panel: the theme's symbolic icon by name, which
    // StatusNotifier hosts colour like the panel, and for trays that take only pixels the symbol
    // as a mask in the panel's text colour, where the tray says it, else in a grey that stands
    // out on light and dark panels alike.
    static QIcon icon(std::string_view name, std::optional<QColor> panelText);

    std::string_view name() const { return m_name; }

signals:
    // The symbol changed; name() has the new one.
    void changed();

private:
    void refresh();

    const MacModel& m_model; // not owned
    const ReceiverModel& m_rx; // not owned
    std::string_view m_name;
};

} // namespace quillon
