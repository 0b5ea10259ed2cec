/*
 * Shows the app's pages as a column of rows and reports which one the user picks. A click doesn't
 * change the selection here: the list emits selectionChanged() and waits for setSelection() to
 * mark the rows. The rows are stored in a map by tab, while the fixed order array decides how they
 * are laid out and listed. The room's row exists from the start and is merely hidden or shown.
 */
#include "ui/sidebar_list.h"

#include "ui/symbols.h"
#include "ui/theme.h"

#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillon {
namespace {

// The sidebar lists the room between Party and Recordings.
constexpr std::array kSidebarOrder { MacTab::speakers, MacTab::receive,    MacTab::music,   MacTab::party,
                                     MacTab::room,     MacTab::recordings, MacTab::settings };

// Added above and below the label height, which makes a row 22 + 2 * 3 = 28 pixels tall.
constexpr int kRowPadding = 3;
constexpr int kLabelHeight = 22;
constexpr int kSymbolSize = 16;
constexpr int kInset = 10;

} // namespace

SidebarRow::SidebarRow(MacTab tab, QWidget* parent)
    : QAbstractButton(parent)
    , m_tab(tab)
{
    // Page titles are shown verbatim, never translated.
    setText(QString::fromUtf8(rawValue(tab).data(), static_cast<qsizetype>(rawValue(tab).size())));
    // Built from the text, so it has to follow setText().
    setObjectName(QStringLiteral("sidebarRow:") + text());
    // As read: a button's name would lose the "&" of "Music & Pool" as a mnemonic mark.
    setAccessibleName(text());
    setFont(Theme::font(FontRole::body));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SidebarRow::setSelected(bool selected)
{
    // SidebarList::setSelection() calls this on each row; returning early means that only rows
    // whose state changes are repainted.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize SidebarRow::sizeHint() const
{
    // Insets, symbol and gap take 10 * 2 + 16 + 8 = 44 pixels beside the title. The gap of 8 is
    // used again in paintEvent(), and the two must agree or the title is cut short at its
    // preferred width.
    return { kInset * 2 + kSymbolSize + 8 + QFontMetrics(font()).horizontalAdvance(text()),
             kLabelHeight + 2 * kRowPadding };
}

void SidebarRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel off the top and bottom keeps the highlights of neighbouring rows apart, as the
    // list puts no spacing between them.
    const QRectF frame = QRectF(rect()).adjusted(kInset / 2.0, 1, -kInset / 2.0, -1);
    if (m_selected) {
        QColor fill = Theme::accent();
        fill.setAlphaF(0.22f);
        QPainterPath path;
        path.addRoundedRect(frame, 6, 6);
        painter.fillPath(path, fill);
    }
    const qreal middle = height() / 2.0;
    Symbols::draw(painter, QRectF(kInset, middle - kSymbolSize / 2.0, kSymbolSize, kSymbolSize),
                  sidebarSymbol(m_tab), Theme::accent());
    painter.setPen(Theme::primaryText());
    painter.setFont(font());
    // The title starts at 10 + 16 + 8 = 34, so a row 200 pixels wide leaves it 200 - 34 - 10 = 156
    // before it is elided.
    const qreal textLeft = kInset + kSymbolSize + 8;
    painter.drawText(QRectF(textLeft, 0, width() - textLeft - kInset, height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, int(width() - textLeft - kInset)));
}

void SidebarRow::mousePressEvent(QMouseEvent* event)
{
    m_clickModifiers = event->modifiers();
    QAbstractButton::mousePressEvent(event);
}

void SidebarRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class emits clicked() inside this call, and the list's handler reads the modifiers
    // there. Clearing them earlier would lose Control; not clearing them would let a later key
    // press inherit it.
    QAbstractButton::mouseReleaseEvent(event); // reports the click
    m_clickModifiers = {};
}

SidebarList::SidebarList(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);
    for (MacTab tab : kSidebarOrder) {
        auto* row = new SidebarRow(tab, this);
        m_rows.emplace(tab, row);
        layout->addWidget(row);
        connect(row, &SidebarRow::clicked, this, [this, row] {
            if (row->selected() && (row->clickModifiers() & Qt::ControlModifier))
                emit selectionChanged(std::nullopt);
            else
                emit selectionChanged(row->tab());
        });
    }
    layout->addStretch(1);
    m_rows.at(MacTab::room)->setVisible(false);
}

void SidebarList::setSelection(std::optional<MacTab> tab)
{
    // An empty optional equals no tab, so passing one clears every row.
    for (const auto& [rowTab, row] : m_rows)
        row->setSelected(tab == rowTab);
}

void SidebarList::setRoomShown(bool shown)
{
    m_rows.at(MacTab::room)->setVisible(shown);
}

QStringList SidebarList::shownTitles() const
{
    QStringList titles;
    // Walks the order array because the map sorts by enum value. isHidden() tells whether the row
    // itself was hidden; isVisible() would be false for every row until the window is on screen.
    for (MacTab tab : kSidebarOrder)
        if (!m_rows.at(tab)->isHidden())
            titles << m_rows.at(tab)->text();
    return titles;
}

} // namespace quillon
