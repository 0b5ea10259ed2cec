/*
 * Keeps a column of cards in step with a list of devices. Each refresh() asks for the devices
 * anew, drops the cards whose names are gone, then creates, updates and moves the others until the
 * layout has the list's order. It runs once at construction and again through the ModelWatch.
 * Service names must be distinct, since two devices of one name would share a card.
 */
#include "ui/device_card_list.h"

#include "models/mac_model.h"
#include "ui/device_card.h"
#include "ui/model_watch.h"
#include "ui/phone_card.h"
#include "ui/tv_remote_card.h"

#include <QVBoxLayout>

#include <set>

namespace quillon {

DeviceCardList::DeviceCardList(const MacModel& model, Devices devices, MakeCard makeCard, int spacing,
                               QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_devices(std::move(devices))
    , m_makeCard(std::move(makeCard))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
    new ModelWatch({ &m_model }, [this] { refresh(); }, this);
    refresh();
}

// The functions handed to the list keep a reference to the model, which must therefore outlive it.
DeviceCardList* DeviceCardList::tvCards(MacModel& model, bool compact, int spacing, QWidget* parent)
{
    auto* list = new DeviceCardList(
        model, [&model] { return model.tvDevices(); },
        [&model, compact](const DiscoveredDevice& device) { return new TVRemoteCard(model, device, compact); }, spacing,
        parent);
    list->setObjectName(QStringLiteral("tvCards"));
    return list;
}

DeviceCardList* DeviceCardList::phoneCards(MacModel& model, bool compact, int spacing, QWidget* parent)
{
    auto* list = new DeviceCardList(
        model, [&model] { return model.discovery().devices(); },
        [&model, compact](const DiscoveredDevice& device) { return new PhoneCard(model, device, compact); }, spacing,
        parent);
    list->setObjectName(QStringLiteral("phoneCards"));
    return list;
}

std::vector<DeviceCard*> DeviceCardList::cards() const
{
    std::vector<DeviceCard*> cards;
    // Only refresh() fills this layout, and only with cards, which makes the cast valid.
    for (int i = 0; i < m_layout->count(); ++i)
        cards.push_back(static_cast<DeviceCard*>(m_layout->itemAt(i)->widget()));
    return cards;
}

DeviceCard* DeviceCardList::card(const std::string& serviceName) const
{
    const auto found = m_cards.find(serviceName);
    return found == m_cards.end() ? nullptr : found->second;
}

void DeviceCardList::refresh()
{
    const std::vector<DiscoveredDevice> devices = m_devices();
    std::set<std::string> listed;
    for (const auto& device : devices)
        listed.insert(device.name);
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (listed.count(it->first)) {
            ++it;
            continue;
        }
        // It may be in the middle of a click of its own; it goes once that is over.
        DeviceCard* gone = it->second;
        // The card leaves the layout and the map at once, though it is deleted later: a device
        // that returns under the same name meanwhile gets a new card.
        m_layout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
        it = m_cards.erase(it);
    }

    for (size_t index = 0; index < devices.size(); ++index) {
        const DiscoveredDevice& device = devices[index];
        // A new name puts a null pointer in the map; through the reference the card made below is
        // stored there.
        DeviceCard*& card = m_cards[device.name];
        if (!card)
            card = m_makeCard(device);
        else
            card->setDevice(device);
        // Going from the front, each step settles one place. Cards A, B, C for the list A, C, B: C
        // moves from 2 to 1, after which B is already at 2. A new card has index -1 and is
        // inserted, which also makes it a child of this widget.
        if (m_layout->indexOf(card) != static_cast<int>(index)) {
            m_layout->removeWidget(card);
            m_layout->insertWidget(static_cast<int>(index), card);
        }
    }
    if (devices.empty())
        hide();
    else if (parentWidget())
        show(); // never as a window of its own
}

} // namespace quillon
