/*
 * Shows the receiver's active phones as rows and sends their button clicks back to the receiver.
 * `refresh` matches the rows to the active list by address and passes each phone's current state
 * to `Row::setPhone`. The buttons change nothing on screen themselves: a mute or stop goes to the
 * model, and its result shows when the watch next runs `refresh`.
 */
#include "ui/mini_receive.h"

#include "models/receiver_model.h"
#include "ui/button_face.h"
#include "ui/linear_progress.h"
#include "ui/model_watch.h"
#include "ui/symbol_label.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {

// One phone's row. It keeps its own copy of the phone's state, which the button handlers read at
// the moment of the click, so they act on what the row last showed.
class MiniReceive::Row : public QWidget {
public:
    Row(ReceiverModel& rx, const ActivePhone& phone, QWidget* parent)
        : QWidget(parent)
        , m_rx(rx)
        , m_icon(new SymbolLabel("iphone.gen3", QFontMetrics(Theme::font(FontRole::callout)).height(), &Theme::green,
                                 this))
        , m_name(new ThemedLabel(FontRole::callout, QFont::Medium, ThemedLabel::Tone::primary, this))
        , m_level(new LinearProgress(&Theme::green, this))
        , m_mute(makeThemedButton(ThemedFace::Style::borderless, ThemedFace::Size::regular, QString(), this))
        , m_stop(makeThemedButton(ThemedFace::Style::borderless, ThemedFace::Size::regular, QString(), this))
    {
        setObjectName(QStringLiteral("miniRow:") + QString::fromStdString(phone.ip));
        m_icon->setObjectName(QStringLiteral("miniIcon"));
        m_name->setObjectName(QStringLiteral("miniName"));
        m_name->setElided(true);
        m_level->setMinimumWidth(64); // a long name leaves the bar its room
        m_level->setObjectName(QStringLiteral("miniLevel"));
        m_mute->setObjectName(QStringLiteral("miniMute"));
        m_stop->setObjectName(QStringLiteral("miniStop"));
        setSymbol(*m_stop, "xmark.circle.fill");
        m_stop->setAccessibleName(tr("Stop playing this phone"));

        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(m_icon, 0, Qt::AlignVCenter);
        layout->addWidget(m_name);
        // The level bar alone stretches, so it takes the width the other parts leave.
        layout->addWidget(m_level, 1, Qt::AlignVCenter);
        layout->addWidget(m_mute);
        layout->addWidget(m_stop);

        // Asks for the opposite of the state last shown: a phone with `muted` false is sent true.
        // The icon follows only with the next `setPhone`.
        connect(m_mute, &QPushButton::clicked, this, [this] { m_rx.setMuted(m_phone.ip, !m_phone.muted); });
        connect(m_stop, &QPushButton::clicked, this, [this] { m_rx.stopPhone(m_phone.ip, true); });
        // Fills in all that varies through the same path as later updates, so a new row and a
        // reused one look alike.
        setPhone(phone);
    }

    void setPhone(const ActivePhone& phone)
    {
        // The copy must be renewed here, or the mute button would keep asking for the state it
        // already has.
        m_phone = phone;
        m_icon->setSymbol(phone.recording ? "record.circle.fill" : "iphone.gen3");
        m_icon->setColor(phone.recording ? &Theme::red : &Theme::green);
        m_name->setText(QString::fromStdString(phone.name));
        m_level->setValue(phone.level);
        setSymbol(*m_mute, phone.muted ? "speaker.slash.fill" : "speaker.wave.2.fill");
        setSpokenName(*m_mute, phone.muted ? tr("Unmute") : tr("Mute"));
    }

private:
    ReceiverModel& m_rx; // not owned
    ActivePhone m_phone;
    SymbolLabel* m_icon;
    ThemedLabel* m_name;
    LinearProgress* m_level;
    QPushButton* m_mute;
    QPushButton* m_stop;
};

MiniReceive::MiniReceive(ReceiverModel& rx, QWidget* parent)
    : MaterialPanel(12, parent)
    , m_rx(rx)
    , m_rows(new QVBoxLayout(this))
{
    // `layout()` below is the QVBoxLayout that the initializer of `m_rows` installed on this
    // widget.
    setObjectName(QStringLiteral("miniReceive"));
    layout()->setContentsMargins(10, 10, 10, 10);
    layout()->setSpacing(6);
    // Levels are announced by an observable of their own, so both are watched; with the receiver
    // alone the bars could stand still.
    new ModelWatch({ &m_rx, &m_rx.levelChanges() }, [this] { refresh(); }, this);
    refresh();
}

void MiniReceive::refresh()
{
    const auto& active = m_rx.active();
    // The cast in the update step holds because the step before it creates nothing but `Row`
    // objects.
    m_rows.sync(
        active, [](const ActivePhone& phone) { return phone.ip; },
        [this](const ActivePhone& phone) { return new Row(m_rx, phone, this); },
        [](QWidget& row, const ActivePhone& phone) { static_cast<Row&>(row).setPhone(phone); });
    // A hidden panel can come back, because the watch waits on the visibility of the window, not
    // of this widget.
    setVisible(!active.empty());
}

} // namespace quillon
