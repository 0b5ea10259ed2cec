#pragma once

#include "ui/keyed_rows.h"
#include "ui/material_panel.h"

#include <string>
#include <vector>

namespace quillon {

class ReceiverModel;

// The phones playing on this desktop in the menu-bar window: one compact row each (state icon,
// name, level, mute, stop), keyed by the phone's address, on a rounded material. Takes no room
// while no phone plays here.
class MiniReceive : public MaterialPanel {
    Q_OBJECT
public:
    explicit MiniReceive(ReceiverModel& rx, QWidget* parent = nullptr);

    // The rows, in the model's order; each is named "miniRow:" and the phone's address.
    std::vector<QWidget*> rows() const { return m_rows.rows(); }
    QWidget* row(const std::string& ip) const { return m_rows.row(ip); }

private:
    class Row;

    void refresh();

    ReceiverModel& m_rx; // not owned
    KeyedRows<QWidget> m_rows;
};

} // namespace quillon
