#pragma once

#include <QWidget>

#include <map>
#include <string>
#include <vector>

class QVBoxLayout;

namespace quillon {

class IncomingCard;
class ReceiverModel;
class RevealSlot;

// A card for every phone waiting to play on this desktop, in the model's order, keyed by the
// phone's address so a card keeps its place while others come and go. Takes no room while no
// request is pending. `compact` only makes the buttons small.
class IncomingCards : public QWidget {
    Q_OBJECT
public:
    IncomingCards(ReceiverModel& rx, bool compact, QWidget* parent = nullptr);

    // The cards of the pending requests, in order (cards on their way out are not among them).
    std::vector<IncomingCard*> cards() const;
    IncomingCard* card(const std::string& ip) const;

private:
    void refresh(bool animated);
    void hideWhenEmpty();

    ReceiverModel& m_rx; // not owned
    const bool m_compact;
    QVBoxLayout* m_layout;
    std::map<std::string, RevealSlot*> m_slots; // by phone address; owned by the Qt parent
};

} // namespace quillon
