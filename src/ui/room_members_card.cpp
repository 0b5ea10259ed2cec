/*
 * Turns a room's state into a list of member lines, paints them and sends removals back to the
 * room. refresh builds the lines and syncs them into the keyed model; the delegate reads the same
 * model by row number to paint and to decide on a button. A press comes back as a row number, is
 * mapped to the member's id and goes to the room model. The list itself is not touched then: the
 * member disappears with a later refresh.
 */
#include "ui/room_members_card.h"

#include "models/room_model.h"
#include "ui/keyed_list_model.h"
#include "ui/row_list_view.h"
#include "ui/symbols.h"
#include "ui/themed_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QVBoxLayout>

namespace quillon {

// What a member's row shows.
struct RoomMembersCard::MemberLine {
    // Serves as the key, because two members may bear the same name.
    std::string id;
    QString name; // the id when the member has no name
    bool display = false;
    bool host = false;
    bool removable = false;

    std::string key() const { return id; }
    QString text() const { return host ? name + QStringLiteral(", ") + tr("Host") : name; }
    // Compares every field, so a line also counts as changed when only the host or the right to
    // remove has moved.
    bool operator==(const MemberLine&) const = default;
};

// The kind of device, the name shortened to what fits, "Host" right after it, and "Remove" at
// the trailing edge.
class RoomMembersCard::MemberDelegate : public RowDelegate {
public:
    static constexpr int kGap = 6;

    // Takes the larger of 26 and the body font's height, then adds 8: a height of 17 gives 34, one
    // of 30 gives 38. The delegate keeps a reference to the model, which must outlive its use.
    explicit MemberDelegate(const KeyedListModel<MemberLine>& members)
        : RowDelegate(std::max(26, QFontMetrics(Theme::font(FontRole::body)).height()) + 8, 0, kGap)
        , m_members(members)
    {
    }

    std::vector<Button> buttons(const QModelIndex& index) const override
    {
        if (!m_members.row(index.row()).removable)
            return {};
        // This is the only button a row can have, which is why the list's click handler can ignore
        // its second argument.
        Button remove;
        remove.id = kRemoveButton;
        remove.name = tr("Remove");
        remove.text = remove.name;
        ThemedFace face;
        face.ink = &Theme::red;
        remove.face = { std::move(face) };
        return { remove };
    }

protected:
    void paintContent(QPainter& painter, const QRect& row, const QRect& content,
                      const QModelIndex& index) const override
    {
        const MemberLine& line = m_members.row(index.row());
        const QFont body = Theme::font(FontRole::body);
        const QFont caption = Theme::font(FontRole::caption);
        const int box = Symbols::box(body.pixelSize());
        Symbols::draw(painter, QRectF(content.left(), row.center().y() - box / 2.0, box, box),
                      line.display ? "tv" : "iphone", Theme::secondaryText());
        const QString host = tr("Host");
        // The host label's width is set aside before the name is shortened, so a long name cannot
        // push it out. With content 200 wide starting at 0, a box of 20 and a label of 30,
        // hostWidth is 36, x is 26 and the name gets 200 - 26 - 36 = 138. QRect::right() is one
        // less than the true edge, hence the + 1 below; max keeps a very narrow row from giving a
        // negative width.
        const int hostWidth = line.host ? QFontMetrics(caption).horizontalAdvance(host) + kGap : 0;
        const int x = content.left() + box + kGap;
        const QFontMetrics metrics(body);
        const QString name = metrics.elidedText(line.name, Qt::ElideRight, std::max(0, content.right() + 1 - x - hostWidth));
        painter.setFont(body);
        painter.setPen(Theme::primaryText());
        // Measured after shortening, so the host label follows the text actually drawn.
        const int nameWidth = metrics.horizontalAdvance(name);
        painter.drawText(QRect(x, row.top(), nameWidth + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
        if (!line.host)
            return;
        painter.setFont(caption);
        painter.setPen(Theme::secondaryText());
        painter.drawText(QRect(x + nameWidth + kGap, row.top(), hostWidth, row.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, host);
    }

private:
    const KeyedListModel<MemberLine>& m_members;
};

// The list's initialiser dereferences m_members, so that member has to be declared before m_list.
// The click handler looks up the id when it runs, using the row's content at that moment.
RoomMembersCard::RoomMembersCard(RoomModel& room, QWidget* parent)
    : Card(16, parent)
    , m_room(room)
    , m_heading(new ThemedLabel(FontRole::headline, QFont::Normal, ThemedLabel::Tone::primary))
    , m_bigRoomHint(new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::secondary))
    , m_members(new KeyedListModel<MemberLine>(this))
    , m_list(new RowListView(*m_members, new MemberDelegate(*m_members),
                             [this](int row, int) { m_room.kick(m_members->row(row).id); }))
{
    setObjectName(QStringLiteral("membersCard"));
    m_heading->setObjectName(QStringLiteral("membersHeading"));
    m_bigRoomHint->setObjectName(QStringLiteral("bigRoomHint"));
    m_bigRoomHint->setText(tr("Big rooms work best on a strong Wi-Fi or a hotspot."));
    m_bigRoomHint->setWordWrap(true);
    m_list->setObjectName(QStringLiteral("memberRows"));
    m_list->setAccessibleName(tr("Members"));

    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_heading);
    layout->addWidget(m_bigRoomHint);
    layout->addWidget(m_list);
}

void RoomMembersCard::refresh(const EcoRoomState& state)
{
    m_heading->setText(tr("%1 in the room").arg(state.members.size()));
    m_bigRoomHint->setVisible(state.members.size() >= kBigRoom);
    // Only the leader may remove others, and never themselves. With members a and b led by a, a
    // sees the button on b alone, while b sees none.
    const bool leads = state.leaderId == state.selfId;
    std::vector<MemberLine> lines;
    lines.reserve(state.members.size());
    for (const EcoRoomMember& member : state.members)
        lines.push_back({ member.id, QString::fromStdString(member.name.empty() ? member.id : member.name),
                          member.role == 'd', member.id == state.leaderId, leads && member.id != state.selfId });
    // The lines are moved into the model, so nothing may read them after this call.
    m_members->sync(std::move(lines));
}

} // namespace quillon
