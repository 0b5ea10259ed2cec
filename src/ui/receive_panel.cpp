/*
 * Stacks the receive page's cards in one column and keeps its changing middle in step with the
 * receiver model. One refresh, run at construction and again through the ModelWatch, matches the
 * rows to the active phones and swaps between the rows and the guide. Row lookups go straight to
 * the keyed row holder, so the panel keeps no second list that could drift from it.
 */
#include "ui/receive_panel.h"

#include "models/receiver_model.h"
#include "ui/active_row.h"
#include "ui/incoming_cards.h"
#include "ui/model_watch.h"
#include "ui/output_card.h"
#include "ui/phone_guide_card.h"
#include "ui/receive_header.h"
#include "ui/rules_card.h"
#include "ui/voice_card.h"

#include <QShowEvent>
#include <QVBoxLayout>


namespace quillon {

ReceivePanel::ReceivePanel(MacModel& model, ReceiverModel& rx, QWidget* parent)
    : QWidget(parent)
    , m_rx(rx)
    , m_header(new ReceiveHeader(model, rx))
    , m_rowsBox(new QWidget)
    , m_guide(new PhoneGuideCard(rx))
    , m_rows(new QVBoxLayout(m_rowsBox))
{
    setObjectName(QStringLiteral("receivePanel"));
    m_rowsBox->setObjectName(QStringLiteral("activeRows"));
    // This is the layout handed to m_rows: building it on m_rowsBox installed it there. The box
    // must therefore stay declared before m_rows in the class.
    m_rowsBox->layout()->setContentsMargins(0, 0, 0, 0);
    m_rowsBox->layout()->setSpacing(10);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(new IncomingCards(rx, false));
    layout->addWidget(m_header);
    layout->addWidget(m_rowsBox);
    layout->addWidget(m_guide);
    layout->addWidget(new OutputCard(rx));
    layout->addWidget(new VoiceCard(rx));
    layout->addWidget(new RulesCard(rx));

    // The model and its level changes are separate sources leading to the same refresh, so refresh
    // has to stay cheap.
    new ModelWatch({ &m_rx, &m_rx.levelChanges() }, [this] { refresh(); }, this);
    refresh();
}

std::vector<ActiveRow*> ReceivePanel::rows() const
{
    return m_rows.rows();
}

ActiveRow* ReceivePanel::row(const std::string& ip) const
{
    return m_rows.row(ip);
}

void ReceivePanel::showEvent(QShowEvent* event)
{
    // Coming into view, not the window coming back from the task bar.
    if (!event->spontaneous())
        m_rx.refreshOutputs();
}

void ReceivePanel::refresh()
{
    const auto& active = m_rx.active();
    m_rows.sync(
        active, [](const ActivePhone& phone) { return phone.ip; },
        [this](const ActivePhone& phone) { return new ActiveRow(m_rx, phone, m_rowsBox); },
        [](ActiveRow& row, const ActivePhone& phone) { row.setPhone(phone); });
    const bool receiving = !active.empty();
    // The two are shown in turn: with one active phone the guide hides, and with none the empty
    // box does, so it leaves no gap in the column.
    m_rowsBox->setVisible(receiving);
    m_guide->setVisible(!receiving);
}

} // namespace quillon
