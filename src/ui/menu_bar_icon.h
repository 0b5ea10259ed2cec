#pragma once

#include <QIcon>
#include <QObject>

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
    // The symbol drawn in `color` on a transparent square, at the usual tray sizes.
    static QIcon icon(std::string_view name, const QColor& color);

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
