#include "ui/room_members_card.h"

#include "models/room_model.h"
#include "ui/symbol_label.h"
#include "ui/symbols.h"
#include "ui/themed_button.h"
#include "ui/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillon {

class RoomMembersCard::Row : public QWidget {
public:
    Row(RoomModel& room, const std::string& id)
        : m_symbol(new SymbolLabel("iphone", Symbols::box(Theme::font(FontRole::body).pixelSize()),
                                   &Theme::secondaryText, this))
        , m_name(new ThemedLabel(FontRole::body, QFont::Normal, ThemedLabel::Tone::primary, this))
        , m_host(new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::secondary, this))
        , m_remove(new ThemedButton(ThemedButton::Style::borderless, ThemedButton::Size::regular, tr("Remove"), this))
    {
        setObjectName(QStringLiteral("member:") + QString::fromStdString(id));
        m_symbol->setObjectName(QStringLiteral("memberSymbol"));
        m_name->setObjectName(QStringLiteral("memberName"));
        m_name->setElided(true);
        m_host->setObjectName(QStringLiteral("memberHost"));
        m_host->setText(tr("Host"));
        m_remove->setObjectName(QStringLiteral("removeMemberButton"));
        m_remove->setInk(&Theme::red);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_symbol, 0, Qt::AlignVCenter);
        layout->addWidget(m_name, 0, Qt::AlignVCenter);
        layout->addWidget(m_host, 0, Qt::AlignVCenter);
        layout->addStretch(1);
        layout->addWidget(m_remove, 0, Qt::AlignVCenter);
        connect(m_remove, &ThemedButton::clicked, this, [&room, id] { room.kick(id); });
    }

    void setMember(const EcoRoomMember& member, const EcoRoomState& state)
    {
        m_symbol->setSymbol(member.role == 'd' ? "tv" : "iphone");
        m_name->setText(QString::fromStdString(member.name.empty() ? member.id : member.name));
        m_host->setVisible(member.id == state.leaderId);
        m_remove->setVisible(state.leaderId == state.selfId && member.id != state.selfId);
    }

private:
    SymbolLabel* m_symbol;
    ThemedLabel* m_name;
    ThemedLabel* m_host;
    ThemedButton* m_remove;
};

RoomMembersCard::RoomMembersCard(RoomModel& room, QWidget* parent)
    : Card(16, parent)
    , m_room(room)
    , m_heading(new ThemedLabel(FontRole::headline, QFont::Normal, ThemedLabel::Tone::primary))
    , m_bigRoomHint(new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::secondary))
    , m_rowLayout(new QVBoxLayout)
    , m_rows(m_rowLayout)
{
    setObjectName(QStringLiteral("membersCard"));
    m_heading->setObjectName(QStringLiteral("membersHeading"));
    m_bigRoomHint->setObjectName(QStringLiteral("bigRoomHint"));
    m_bigRoomHint->setText(tr("Big rooms work best on a strong Wi-Fi or a hotspot."));
    m_bigRoomHint->setWordWrap(true);

    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_heading);
    layout->addWidget(m_bigRoomHint);
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("memberRows"));
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(8);
    rows->setLayout(m_rowLayout);
    layout->addWidget(rows);
}

void RoomMembersCard::refresh(const EcoRoomState& state)
{
    m_heading->setText(tr("%1 in the room").arg(state.members.size()));
    m_bigRoomHint->setVisible(state.members.size() >= kBigRoom);
    m_rows.sync(
        state.members, [](const EcoRoomMember& member) { return member.id; },
        [this, &state](const EcoRoomMember& member) {
            auto* row = new Row(m_room, member.id);
            row->setMember(member, state);
            return row;
        },
        [&state](Row& row, const EcoRoomMember& member) { row.setMember(member, state); });
}

} // namespace quillon
