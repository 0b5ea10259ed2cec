#pragma once

#include "models/incoming_request.h"

#include <QWidget>

class QMenu;
class QPushButton;

namespace quillon {

class ReceiverModel;
class ThemedLabel;

// One phone waiting to play on this desktop, with the four answers. The answers go to the
// receiver model with the card's own request.
class IncomingCard : public QWidget {
    Q_OBJECT
public:
    IncomingCard(ReceiverModel& rx, const IncomingRequest& request, bool compact, QWidget* parent = nullptr);

    // The same phone asked again: new name or kind, same place.
    void setRequest(const IncomingRequest& request);
    const IncomingRequest& request() const { return m_request; }

    static QString titleText(const std::string& name);
    static QString detailText(const std::string& kind);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReceiverModel& m_rx; // not owned
    IncomingRequest m_request;
    ThemedLabel* m_title;
    ThemedLabel* m_detail;
    QMenu* m_menu;
    QAction* m_block;
};

} // namespace quillon
