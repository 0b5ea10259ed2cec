/*
 * Puts a row list into the accessibility tree on three levels: the list, its rows, and the buttons
 * a row shows. Qt gets the list's interface from rowListFactory; that interface makes row and
 * button items on demand, registers them with Qt and keeps their ids, so asking twice gives the
 * same object. The items copy nothing from the model: they ask the view when called, and compare
 * its rowsVersion() with the value they were made under to know whether their row number still
 * holds. Once it has moved on, the item lookups drop the cached ids into a retired list before
 * answering.
 */
#include "ui/row_list_accessible.h"

#include "ui/row_list_view.h"

#include <QPointer>
#include <QWindow>

namespace quillon {
namespace {

// What a row and its buttons share: the list they belong to and the row they stand for, for
// as long as the list's rows stay where they were.
class RowPart : public QAccessibleInterface {
public:
    RowPart(RowListView* view, int row)
        : m_view(view)
        , m_rowsVersion(view->rowsVersion())
        , m_row(row)
    {
    }

    bool isValid() const override
    {
        // The version matters as well as the range: with rows 0 to 2 and row 0 removed, an item
        // made for row 1 is still in range but would speak for the former row 2.
        return m_view && m_view->rowsVersion() == m_rowsVersion && m_row < m_view->model()->rowCount();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    RowListAccessible* list() const
    {
        return m_view ? static_cast<RowListAccessible*>(QAccessible::queryAccessibleInterface(m_view.data()))
                      : nullptr;
    }
    // `box` on the viewport, in screen coordinates.
    QRect onScreen(const QRect& box) const
    {
        return box.isEmpty() ? QRect() : QRect(m_view->viewport()->mapToGlobal(box.topLeft()), box.size());
    }
    bool focused() const { return m_view->hasFocus() && m_view->currentIndex().row() == m_row; }

    QPointer<RowListView> m_view;
    const unsigned m_rowsVersion;
    const int m_row;
};

class ButtonItem : public RowPart, public QAccessibleActionInterface {
public:
    ButtonItem(RowListView* view, int row, int id)
        : RowPart(view, row)
        , m_id(id)
    {
    }

    // A row can stop showing a button without the rows version changing, so the button is looked
    // up as well.
    bool isValid() const override { return RowPart::isValid() && shown(); }
    QAccessibleInterface* parent() const override { return isValid() ? list()->rowItem(m_row) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        const auto button = shown();
        return kind == QAccessible::Name && button ? button->name : QString();
    }
    QRect rect() const override { return isValid() ? onScreen(m_view->buttonRect(m_row, m_id)) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::PushButton; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const auto button = shown();
        if (!button) {
            state.invisible = true;
            return state;
        }
        state.disabled = !button->enabled;
        state.focusable = button->enabled;
        state.focused = focused() && m_view->focusedButton() == m_id;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The action interface is the second base and lies at another address than the first, so
        // the pointer has to be converted before it becomes a void*.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return { pressAction() }; }
    void doAction(const QString& action) override
    {
        if (action == pressAction() && isValid())
            m_view->press(m_row, m_id);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    std::optional<RowDelegate::Button> shown() const
    {
        // The base's own check, because the overriding isValid() calls shown() and the two would
        // recurse without end.
        if (!RowPart::isValid())
            return std::nullopt;
        for (const RowDelegate::Button& button : m_view->buttons(m_row))
            if (button.id == m_id)
                return button;
        return std::nullopt;
    }

    const int m_id;
};

class RowItem : public RowPart {
public:
    using RowPart::RowPart;

    QAccessibleInterface* parent() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    QAccessibleInterface* child(int index) const override
    {
        // The index counts shown buttons, disabled ones too, and is turned into an id here: with
        // ids 4 and 7 shown, index 1 asks for the item of 7.
        const std::vector<RowDelegate::Button> shown = buttons();
        return index >= 0 && index < static_cast<int>(shown.size()) ? list()->buttonItem(m_row, shown[index].id)
                                                                   : nullptr;
    }
    int childCount() const override { return static_cast<int>(buttons().size()); }
    int indexOfChild(const QAccessibleInterface* item) const override
    {
        // Comparing pointers works because buttonItem() returns the registered object again for a
        // row and id it knows.
        for (int index = 0; index < childCount(); ++index)
            if (child(index) == item)
                return index;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int index = 0; index < childCount(); ++index)
            if (QAccessibleInterface* button = child(index); button->rect().contains(x, y))
                return button;
        return nullptr;
    }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name && isValid()
            ? m_view->model()->index(m_row, 0).data(Qt::AccessibleTextRole).toString()
            : QString();
    }
    QRect rect() const override
    {
        return isValid() ? onScreen(m_view->visualRect(m_view->model()->index(m_row, 0))) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !isValid();
        state.focusable = true;
        state.focused = isValid() && focused() && !m_view->focusedButton();
        return state;
    }

private:
    std::vector<RowDelegate::Button> buttons() const
    {
        return isValid() ? m_view->buttons(m_row) : std::vector<RowDelegate::Button> {};
    }
};

QAccessibleInterface* rowListFactory(const QString& className, QObject* object)
{
    auto* view = qobject_cast<RowListView*>(object);
    return view && className == QLatin1String(RowListView::staticMetaObject.className()) ? new RowListAccessible(view)
                                                                                          : nullptr;
}

} // namespace

RowListAccessible::RowListAccessible(RowListView* view)
    : QAccessibleWidget(view, QAccessible::List)
    , m_rowsVersion(view->rowsVersion())
{
}

RowListAccessible::~RowListAccessible()
{
    // Registered items belong to Qt's cache and are deleted through their ids. An id is in one of
    // the three containers at a time, so no item is deleted twice.
    for (const auto& [row, id] : m_rows)
        QAccessible::deleteAccessibleInterface(id);
    for (const auto& [spot, id] : m_buttons)
        QAccessible::deleteAccessibleInterface(id);
    for (const QAccessible::Id id : m_retired)
        QAccessible::deleteAccessibleInterface(id);
}

void RowListAccessible::install()
{
    static const bool installed = (QAccessible::installFactory(rowListFactory), true);
    (void)installed;
}

RowListView* RowListAccessible::view() const
{
    return static_cast<RowListView*>(widget());
}

void RowListAccessible::retireMoved() const
{
    // Runs at the start of lookups, not when the rows change, so several changes between two
    // lookups count as one. Items made under version 4 are retired by the first lookup under a
    // newer one, say 5, and deleted by the first after the version moves again, say 6.
    if (view()->rowsVersion() == m_rowsVersion)
        return;
    m_rowsVersion = view()->rowsVersion();
    // The earlier batch has to go first; with the current ids already added, this loop would
    // delete those as well.
    for (const QAccessible::Id id : m_retired)
        QAccessible::deleteAccessibleInterface(id);
    m_retired.clear();
    for (const auto& [row, id] : m_rows)
        m_retired.push_back(id);
    for (const auto& [spot, id] : m_buttons)
        m_retired.push_back(id);
    m_rows.clear();
    m_buttons.clear();
}

int RowListAccessible::childCount() const
{
    return view()->model()->rowCount();
}

QAccessibleInterface* RowListAccessible::child(int index) const
{
    return rowItem(index);
}

int RowListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    retireMoved();
    const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
    for (const auto& [row, item] : m_rows)
        if (item == id)
            return row;
    return -1;
}

QAccessibleInterface* RowListAccessible::childAt(int x, int y) const
{
    // x and y are on the screen. A point outside the rows gives null; over a button it still gives
    // the row, whose own childAt() finds the button.
    const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? rowItem(index.row()) : nullptr;
}

QAccessibleInterface* RowListAccessible::focusChild() const
{
    if (!view()->hasFocus() || !view()->currentIndex().isValid())
        return nullptr;
    const int row = view()->currentIndex().row();
    // The deepest item wins: the button if one has the focus, else the row. The view's focus event
    // is sent to what this returns.
    const std::optional<int> button = view()->focusedButton();
    return button ? buttonItem(row, *button) : rowItem(row);
}

QAccessibleInterface* RowListAccessible::rowItem(int row) const
{
    retireMoved();
    if (row < 0 || row >= childCount())
        return nullptr;
    if (const auto known = m_rows.find(row); known != m_rows.end())
        return QAccessible::accessibleInterface(known->second);
    auto* item = new RowItem(view(), row);
    // From here Qt's cache owns the item; the id kept in the map is what finds and later deletes
    // it.
    m_rows.emplace(row, QAccessible::registerAccessibleInterface(item));
    return item;
}

QAccessibleInterface* RowListAccessible::buttonItem(int row, int id) const
{
    retireMoved();
    // This one test also covers a row out of range and an id the row does not show, since
    // buttonRect() gives an empty rectangle for them.
    if (view()->buttonRect(row, id).isEmpty())
        return nullptr;
    if (const auto known = m_buttons.find({ row, id }); known != m_buttons.end())
        return QAccessible::accessibleInterface(known->second);
    auto* item = new ButtonItem(view(), row, id);
    m_buttons.emplace(std::pair { row, id }, QAccessible::registerAccessibleInterface(item));
    return item;
}

} // namespace quillon
