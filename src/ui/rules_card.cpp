/*
 * Builds a card of three switches and two lists of names, all showing the state of one
 * ReceiverModel. What the user does goes to the model: a switch calls its setter, a Remove button
 * the callback its list was given. The other way, refresh() copies the model's state into the
 * widgets; it runs once at construction and is handed to a ModelWatch on the model.
 */
#include "ui/rules_card.h"

#include "models/receiver_model.h"
#include "ui/button_face.h"
#include "ui/divider.h"
#include "ui/icon_label.h"
#include "ui/model_watch.h"
#include "ui/switch_row.h"
#include "ui/symbol_label.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {

class RulesCard::NameList : public QWidget {
public:
    NameList(const QString& heading, std::string symbol, std::function<QColor()> color,
             std::function<void(const std::string&)> remove)
        : m_symbol(std::move(symbol))
        , m_color(std::move(color))
        , m_remove(std::move(remove))
        , m_layout(new QVBoxLayout(this))
    {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(6);
        auto* title = new ThemedLabel(FontRole::caption, QFont::DemiBold, ThemedLabel::Tone::secondary, this);
        title->setText(heading);
        // The heading is item 0 of the layout and stays there; names begin at item 1.
        m_layout->addWidget(title);
    }

    void setNames(const std::vector<std::string>& names)
    {
        // Before the comparison: m_names starts empty, so a first call without names returns below
        // and would otherwise leave the bare heading showing.
        setVisible(!names.empty());
        if (names == m_names)
            return;
        m_names = names;
        // Rows go after the click that removed a name is over.
        while (m_layout->count() > 1) {
            QWidget* row = m_layout->takeAt(1)->widget();
            // The row remains a child widget until the event loop deletes it, and unless hidden it
            // would be drawn among the new rows.
            row->hide();
            row->deleteLater();
        }
        for (const auto& name : names) {
            QWidget* row = makeRow(name);
            m_layout->addWidget(row);
            row->show(); // now, not when the layout gets to it
        }
    }

private:
    QWidget* makeRow(const std::string& name)
    {
        auto* row = new QWidget(this);
        // The inner parts have the same object names in all rows, so they are told apart through
        // their row, which carries the listed name.
        row->setObjectName(QStringLiteral("nameRow:") + QString::fromStdString(name));
        const int symbolSize = QFontMetrics(Theme::font(FontRole::callout)).height();
        auto* text = new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::primary, row);
        text->setObjectName(QStringLiteral("name"));
        text->setText(QString::fromStdString(name));
        text->setElided(true);
        auto* remove = makeThemedButton(ThemedFace::Style::bordered, ThemedFace::Size::small, tr("Remove"), row);
        remove->setObjectName(QStringLiteral("removeButton"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SymbolLabel(m_symbol, symbolSize, m_color, row));
        layout->addWidget(text);
        // Takes up the spare width, so the button sits at the trailing edge.
        layout->addStretch(1);
        layout->addWidget(remove);
        // The lambda holds its own copy, since the reference points into the caller's list, which
        // may have changed by the time of the click.
        connect(remove, &QPushButton::clicked, this, [this, name] { m_remove(name); });
        return row;
    }

    const std::string m_symbol;
    const std::function<QColor()> m_color;
    const std::function<void(const std::string&)> m_remove;
    QVBoxLayout* m_layout;
    std::vector<std::string> m_names;
};

// The Remove callbacks and m_rx refer to the caller's model, which has to outlive the card. The
// widgets made here have no parent yet; adding them to the content's layout gives them one.
RulesCard::RulesCard(ReceiverModel& rx, QWidget* parent)
    : Card(16, parent)
    , m_rx(rx)
    , m_dnd(new SwitchRow(tr("Do not disturb"), tr("Politely say “not now” to every phone.")))
    , m_notify(new SwitchRow(tr("Notifications"),
                             tr("Tell me when a phone asks or starts playing and this app is in the background.")))
    , m_recordAll(new SwitchRow(tr("Record everything automatically"),
                                tr("Each phone that plays here is saved to Recordings.")))
    , m_listsDivider(new Divider)
    , m_trusted(new NameList(tr("Always allowed"), "checkmark.circle.fill", &Theme::green,
                             [&rx](const std::string& name) { rx.setTrusted(name, false); }))
    , m_blocked(new NameList(tr("Blocked"), "nosign", &Theme::red,
                             [&rx](const std::string& name) { rx.removeBlocked(name); }))
{
    setObjectName(QStringLiteral("rulesCard"));
    m_dnd->setObjectName(QStringLiteral("dndRow"));
    m_notify->setObjectName(QStringLiteral("notifyRow"));
    m_recordAll->setObjectName(QStringLiteral("recordAllRow"));
    m_listsDivider->setObjectName(QStringLiteral("listsDivider"));
    m_trusted->setObjectName(QStringLiteral("trustedList"));
    m_blocked->setObjectName(QStringLiteral("blockedList"));

    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new IconLabel("person.badge.shield.checkmark.fill", tr("Who can play here"),
                                    FontRole::headline, QFont::Normal, &Theme::primaryText));
    layout->addWidget(m_dnd);
    layout->addWidget(new Divider);
    layout->addWidget(m_notify);
    layout->addWidget(new Divider);
    layout->addWidget(m_recordAll);
    layout->addWidget(m_listsDivider);
    layout->addWidget(m_trusted);
    layout->addWidget(m_blocked);

    connect(m_dnd, &SwitchRow::switched, this, [this](bool on) { m_rx.setDnd(on); });
    connect(m_notify, &SwitchRow::switched, this, [this](bool on) { m_rx.setNotify(on); });
    connect(m_recordAll, &SwitchRow::switched, this, [this](bool on) { m_rx.setRecordAll(on); });

    new ModelWatch({ &m_rx }, [this] { refresh(); }, this);
    // Sets the widgets from the model's present state, without waiting for a change.
    refresh();
}

void RulesCard::refresh()
{
    m_dnd->setOn(m_rx.dnd());
    m_notify->setOn(m_rx.notify());
    m_recordAll->setOn(m_rx.recordAll());
    // One list with names is enough for the divider: with nobody trusted and one phone blocked it
    // shows above the blocked list, while the other list hides itself in setNames().
    m_listsDivider->setVisible(!m_rx.trusted().empty() || !m_rx.blocked().empty());
    m_trusted->setNames(m_rx.trusted());
    m_blocked->setNames(m_rx.blocked());
}

} // namespace quillon
