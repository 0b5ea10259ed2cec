#include "ui/incoming_cards.h"

#include "models/receiver_model.h"
#include "ui/incoming_card.h"
#include "ui/model_watch.h"
#include "ui/reveal_slot.h"

#include <QVBoxLayout>

#include <string_view>
#include <unordered_set>

namespace quillon {

IncomingCards::IncomingCards(ReceiverModel& rx, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_rx(rx)
    , m_compact(compact)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("incomingCards"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    new ModelWatch({ &m_rx }, [this] { refresh(true); }, this);
    // What is pending when the view appears is simply there.
    refresh(false);
}

std::vector<IncomingCard*> IncomingCards::cards() const
{
    std::vector<IncomingCard*> cards;
    for (const auto& request : m_rx.incoming())
        if (auto* found = card(request.ip))
            cards.push_back(found);
    return cards;
}

IncomingCard* IncomingCards::card(const std::string& ip) const
{
    const auto found = m_slots.find(ip);
    return found == m_slots.end() ? nullptr : static_cast<IncomingCard*>(found->second->row());
}

void IncomingCards::refresh(bool animated)
{
    // One pass over the requests and one over the cards: the work grows with the list, not with
    // its square.
    const auto& incoming = m_rx.incoming();
    std::unordered_set<std::string_view> pending;
    pending.reserve(incoming.size());
    for (const auto& request : incoming)
        pending.insert(request.ip);
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        if (pending.count(it->first)) {
            ++it;
            continue;
        }
        RevealSlot* slot = it->second;
        it = m_slots.erase(it);
        if (animated) {
            connect(slot, &RevealSlot::gone, this, [this, slot] {
                m_layout->removeWidget(slot);
                hideWhenEmpty();
            });
            slot->leave();
        } else {
            delete slot;
        }
    }

    // Live cards take the model's order; cards on their way out stay where they were.
    int index = 0;
    for (const auto& request : incoming) {
        while (index < m_layout->count() && static_cast<RevealSlot*>(m_layout->itemAt(index)->widget())->leaving())
            ++index;
        auto found = m_slots.find(request.ip);
        if (found == m_slots.end()) {
            auto* slot = new RevealSlot(new IncomingCard(m_rx, request, m_compact), animated, this);
            m_slots.emplace(request.ip, slot);
            m_layout->insertWidget(index++, slot);
            continue;
        }
        RevealSlot* slot = found->second;
        if (auto* card = static_cast<IncomingCard*>(slot->row()); !(card->request() == request))
            card->setRequest(request);
        if (index >= m_layout->count() || m_layout->itemAt(index)->widget() != slot) {
            m_layout->removeWidget(slot);
            m_layout->insertWidget(index, slot);
        }
        ++index;
    }

    if (!incoming.empty())
        show();
    else
        hideWhenEmpty();
}

void IncomingCards::hideWhenEmpty()
{
    // Hidden only once the last card has finished leaving, so its departure stays visible.
    if (m_slots.empty() && m_layout->count() == 0)
        hide();
}

} // namespace quillon
