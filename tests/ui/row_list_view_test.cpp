/*
 * Tests the row list through its three ways in: the accessibility tree, the mouse and the
 * keyboard. A small delegate decides each row's buttons from the song and its position, and the
 * list's callback notes every press in `pressed` and, for "Remove", syncs the model without that
 * row. Tests compare what the different ways reach, or what the tree says with where the buttons
 * are painted. The window must be active and laid out first, as focus and button rectangles depend
 * on it.
 */
#include "row_list_test.h"
#include "ui/keyed_list_model.h"
#include "ui/row_list_view.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

using namespace quillon;

namespace {

// The values index the names in build()'s callback, so both must keep the same order. They are
// ids, not places: on the first row kRemove is 2 but stands at index 1.
enum { kNow, kNext, kRemove };

// A queue-like row: "Play now" (disabled for a song nobody offers), "Play next" but on the
// first row, and "Remove".
struct Song {
    // Serves as key and as the text the row reads, so it must be unique within the list.
    std::string id;
    bool offered = true;

    std::string key() const { return id; }
    QString text() const { return QString::fromStdString(id); }
    bool operator==(const Song&) const = default;
};

class SongRows : public RowDelegate {
public:
    explicit SongRows(const KeyedListModel<Song>& songs)
        : RowDelegate(34, 0, 6)
        , m_songs(songs)
    {
    }

    // For "b" on row 1 this gives a disabled "Play now", "Play next" and "Remove"; moved to row 0
    // it loses "Play next". A disabled button is still listed and so keeps its place.
    std::vector<Button> buttons(const QModelIndex& index) const override
    {
        std::vector<Button> shown { button(kNow, "Play now", m_songs.row(index.row()).offered) };
        if (index.row() > 0)
            shown.push_back(button(kNext, "Play next"));
        shown.push_back(button(kRemove, "Remove"));
        return shown;
    }

protected:
    // Draws nothing: the tests look at the buttons, and the row's text reaches them through the
    // model.
    void paintContent(QPainter&, const QRect&, const QRect&, const QModelIndex&) const override {}

private:
    static Button button(int id, const char* text, bool enabled = true)
    {
        Button shown;
        shown.id = id;
        shown.name = QString::fromLatin1(text);
        shown.text = shown.name;
        shown.enabled = enabled;
        return shown;
    }

    // Held by reference, so the model must outlive the delegate.
    const KeyedListModel<Song>& m_songs;
};

// Rows "a", "b" (nobody offers it) and "c" in a window; what each press reached, as
// "row:button", where "Remove" takes the row out as the room's queue does.
class RowListViewTest : public ::testing::Test {
protected:
    void SetUp() override { build(); }

    // A new window on rows "a", "b" and "c".
    void build()
    {
        // The assignment destroys the previous window with its list before the rows are synced
        // again, so the old list does not see the new rows.
        window = std::make_unique<QWidget>();
        songs.sync({ { "a" }, { "b", false }, { "c" } });
        list = new RowListView(songs, new SongRows(songs), [this](int row, int button) {
            static const char* names[] = { "now", "next", "remove" };
            // Read before the row is removed, since afterwards `row` is another song or past the
            // end.
            pressed.push_back(songs.row(row).id + ":" + names[button]);
            if (button == kRemove) {
                std::vector<Song> kept = songs.rows();
                kept.erase(kept.begin() + row);
                songs.sync(std::move(kept));
            }
        });
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(list);
        layout->addStretch();
        window->resize(420, 200);
        window->show();
        window->activateWindow();
        // Keys and focus need an active window. A failure here ends the test when it comes from
        // SetUp, but leaves only build() when a test calls build() itself.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        for (int round = 0; round < 8; ++round)
            QCoreApplication::processEvents();
    }

    QAccessibleInterface* accessible() { return QAccessible::queryAccessibleInterface(list); }
    // `index` counts the buttons the row shows: 1 is "Remove" on the first row and "Play next" on
    // the others. The result is not checked for null, so row and index must exist.
    QAccessibleInterface* button(int row, int index) { return accessible()->child(row)->child(index); }
    static void press(QAccessibleInterface* button)
    {
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }

    // Declared before the window and therefore destroyed after it, as the list and its delegate
    // refer to it.
    KeyedListModel<Song> songs;
    std::unique_ptr<QWidget> window;
    RowListView* list = nullptr; // owned by the window
    std::vector<std::string> pressed;
};

} // namespace

TEST_F(RowListViewTest, TheTreeHoldsEachRowsButtonsByNameWhereTheyArePainted)
{
    QAccessibleInterface* view = accessible();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->role(), QAccessible::List);
    ASSERT_EQ(view->childCount(), 3);
    // Accessible rectangles are in screen coordinates, so the list's own area is taken there as
    // well.
    const QRect listOnScreen(list->mapToGlobal(QPoint(0, 0)), list->size());
    for (int row = 0; row < 3; ++row) {
        QAccessibleInterface* item = view->child(row);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->text(QAccessible::Name), songs.row(row).text());
        EXPECT_EQ(item->parent(), view);
        EXPECT_EQ(view->indexOfChild(item), row);
        EXPECT_EQ(test::accessibleRowButtons(*list, row), test::rowButtons(*list, row)) << row;
        const std::vector<RowDelegate::Button> shown = list->buttons(row);
        for (int index = 0; index < item->childCount(); ++index) {
            QAccessibleInterface* button = item->child(index);
            // Turns the place in the tree into the button's id, which buttonRect() asks for: on
            // row 0 index 1 becomes kRemove.
            const QRect painted = list->buttonRect(row, shown[static_cast<size_t>(index)].id);
            EXPECT_EQ(button->rect(), QRect(list->viewport()->mapToGlobal(painted.topLeft()), painted.size()));
            EXPECT_TRUE(listOnScreen.contains(button->rect())) << row << " " << index;
            EXPECT_EQ(button->parent(), item);
            EXPECT_EQ(item->indexOfChild(button), index);
            // What is under a point of the screen is found from the top down.
            EXPECT_EQ(view->childAt(button->rect().center().x(), button->rect().center().y()), item);
            EXPECT_EQ(item->childAt(button->rect().center().x(), button->rect().center().y()), button);
            EXPECT_EQ(button->actionInterface()->actionNames(), QStringList { QAccessibleActionInterface::pressAction() });
        }
    }
    EXPECT_EQ(test::accessibleRowButtons(*list, 1), "-Play now;Play next;Remove;");
    // One past the last row gives null, which accessibleRowButtons() relies on for its "no row".
    EXPECT_EQ(view->child(3), nullptr);
}

TEST_F(RowListViewTest, PressingThroughTheTreeDoesWhatAClickDoes)
{
    const struct {
        int row;
        // Needed beside `id` because the tree finds a button by its place and the click by its id.
        int index; // among the row's buttons
        int id;
        const char* reached;
    } cases[] = {
        { 0, 0, kNow, "a:now" },
        { 2, 1, kNext, "c:next" },
        { 1, 0, kNow, "" }, // disabled
    };
    // Each case runs both ways from an empty record. An empty `reached` expects no press at all,
    // as for the disabled "Play now" of "b".
    for (const auto& c : cases) {
        pressed.clear();
        press(button(c.row, c.index));
        const std::vector<std::string> byTree = pressed;
        pressed.clear();
        test::clickRowButton(*list, c.row, c.id);
        EXPECT_EQ(byTree, pressed) << c.reached;
        EXPECT_EQ(byTree, c.reached[0] ? std::vector<std::string> { c.reached } : std::vector<std::string> {});
    }
}

TEST_F(RowListViewTest, ItemsOfRowsThatMovedStandForNothing)
{
    // The press removes its own row: the item it went through goes stale, not away.
    QAccessibleInterface* removeA = button(0, 1);
    QAccessibleInterface* nextC = button(2, 1);
    press(removeA);
    EXPECT_EQ(pressed, (std::vector<std::string> { "a:remove" }));
    // The pointers must still be usable here: a screen reader may hold an item after its row has
    // gone, and the press itself returns through one.
    EXPECT_FALSE(removeA->isValid());
    EXPECT_FALSE(nextC->isValid());
    EXPECT_EQ(nextC->text(QAccessible::Name), QString());
    press(nextC); // row 2 is gone; nothing happens
    EXPECT_EQ(pressed.size(), 1u);

    // Fresh items stand for the rows as they are now.
    ASSERT_EQ(accessible()->childCount(), 2);
    EXPECT_EQ(accessible()->child(1)->text(QAccessible::Name), QStringLiteral("c"));
    // "c" has moved up to row 1 and still has three buttons, so index 2 is its "Remove".
    press(button(1, 2));
    EXPECT_EQ(pressed, (std::vector<std::string> { "a:remove", "c:remove" }));
    EXPECT_EQ(accessible()->childCount(), 1);
    // "b" is now the first row: "Play next" is gone and "Play now" is still disabled.
    EXPECT_EQ(test::accessibleRowButtons(*list, 0), "-Play now;Remove;");
}

TEST_F(RowListViewTest, KeyboardMovesBetweenRowsAndButtonsAndPresses)
{
    // Focus starts on the first button of "a", and moves past either end stay put. Up and Down
    // keep the kind of button, not its place: from "Remove" of "a", at index 1, Down reaches
    // "Remove" of "b", at index 2. Where that button is disabled, as "Play now" of "b", the next
    // enabled one takes over, and the following Down carries "Play next" on to "c".
    const struct {
        std::vector<Qt::Key> keys;
        const char* reached;
    } cases[] = {
        { { Qt::Key_Space }, "a:now" },
        { { Qt::Key_Right, Qt::Key_Return }, "a:remove" },
        { { Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Space }, "a:remove" },
        { { Qt::Key_Up, Qt::Key_Left, Qt::Key_Enter }, "a:now" },
        // "b" cannot be played now: the keyboard lands on "Play next".
        { { Qt::Key_Down, Qt::Key_Space }, "b:next" },
        { { Qt::Key_Right, Qt::Key_Down, Qt::Key_Space }, "b:remove" },
        { { Qt::Key_Down, Qt::Key_Left, Qt::Key_Space }, "b:next" },
        { { Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Space }, "c:next" },
        { { Qt::Key_Down, Qt::Key_Down, Qt::Key_Left, Qt::Key_Space }, "c:now" },
    };
    for (const auto& c : cases) {
        // A fresh window for each case, since "Remove" takes a row out and the focus must start at
        // the first button again.
        build();
        list->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(list->hasFocus());
        for (Qt::Key key : c.keys)
            QTest::keyClick(list, key);
        EXPECT_EQ(pressed, std::vector<std::string> { c.reached }) << c.reached;
        // build() does not empty the record, so it is done here for the next case.
        pressed.clear();
    }
}

TEST_F(RowListViewTest, TheFocusedButtonIsRingedAndToldToScreenReaders)
{
    const QRect remove = list->buttonRect(0, kRemove);
    // A point one pixel inside the left edge at half height, where the ring is drawn but no letter
    // of the name.
    const QPoint ring(remove.left() + 1, remove.center().y());
    const QImage before = list->viewport()->grab().toImage();
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Right);
    const QImage after = list->viewport()->grab().toImage();
    // The grabbed image is in device pixels, so the point is scaled by the image's ratio.
    const QColor drawn = after.pixelColor(ring * after.devicePixelRatio());
    EXPECT_NE(drawn, before.pixelColor(ring * before.devicePixelRatio()));
    EXPECT_GT(drawn.blue(), drawn.red()); // the accent, blue in the light appearance
    EXPECT_TRUE(button(0, 1)->state().focused);
    EXPECT_FALSE(button(0, 0)->state().focused);
    // Compares pointers: the tree must hand out the same object for the same button while the rows
    // stay as they are.
    EXPECT_EQ(accessible()->focusChild(), button(0, 1));
    list->clearFocus();
    EXPECT_FALSE(button(0, 1)->state().focused);
}

TEST(RowListViewScrolling, ThePageScrollsToTheRowTheKeyboardIsOn)
{
    // Declared before the page, so it is still there when the page destroys the list.
    KeyedListModel<Song> songs;
    std::vector<Song> many;
    for (int i = 0; i < 40; ++i)
        many.push_back({ "song" + std::to_string(i) });
    songs.sync(many);
    QScrollArea page;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    // Nothing is pressed in this test, so the callback stays empty.
    auto* list = new RowListView(songs, new SongRows(songs), {});
    layout->addWidget(list);
    page.setWidget(content);
    page.setWidgetResizable(true);
    page.resize(420, 200);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    list->setFocus(Qt::TabFocusReason);
    // 29 steps down from row 0 end on row 29, far below the 200 pixels the page shows.
    for (int row = 1; row < 30; ++row)
        QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentIndex().row(), 29);
    const QRect row = list->visualRect(list->currentIndex());
    // Mapped from the list to the page's viewport, because the page does the scrolling; the whole
    // row must lie inside, not just a part of it.
    const QRect shown(list->viewport()->mapTo(page.viewport(), row.topLeft()), row.size());
    EXPECT_TRUE(page.viewport()->rect().contains(shown)) << shown.y();
    // Rules out that the row was in sight without any scrolling.
    EXPECT_GT(page.verticalScrollBar()->value(), 0);
}
