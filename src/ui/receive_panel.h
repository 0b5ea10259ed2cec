#pragma once

#include "ui/keyed_rows.h"

#include <QWidget>

#include <string>
#include <vector>

namespace quillon {

class ActiveRow;
class MacModel;
class PhoneGuideCard;
class ReceiveHeader;
class ReceiverModel;

// The Receive page: pending requests, the status header, a row per phone playing here (or the
// guide for a phone while none plays), the output card, and the voice and rules cards. Rows
// are keyed by the phone's address and keep their widget while others come and go. Relists
// the output devices each time it comes into view.
class ReceivePanel : public QWidget {
    Q_OBJECT
public:
    ReceivePanel(MacModel& model, ReceiverModel& rx, QWidget* parent = nullptr);

    // The rows, in the model's order.
    std::vector<ActiveRow*> rows() const;
    ActiveRow* row(const std::string& ip) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    ReceiverModel& m_rx; // not owned
    ReceiveHeader* m_header;
    QWidget* m_rowsBox;
    PhoneGuideCard* m_guide;
    KeyedRows<ActiveRow> m_rows; // by phone address
};

} // namespace quillon
