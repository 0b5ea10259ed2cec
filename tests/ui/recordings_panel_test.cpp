/*
 * Drives a shown RecordingsPanel through its child widgets, over a real folder of small files and
 * with fake lengths, players and clock. Files go in through record(), a listing brings the rows,
 * the clock's ready work brings the lengths, and refreshViews() has to run before a label or
 * symbol is read. Rows are addressed by index, newest file first, so the tests that depend on
 * order give their files different ages. The texts of a row are also checked on their own, without
 * a panel.
 */
#include "ui/button_face.h"
#include "ui/recording_row.h"
#include "ui/recordings_panel.h"
#include "ui_test.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMimeData>

#include <cmath>
#include <fstream>
#include <limits>

using namespace quillon;

namespace fs = std::filesystem;

namespace {

class RecordingsPanelTest : public test::UiTest {
protected:
    void SetUp() override
    {
        // The base goes first: rx() and workspace, which the panel is built on, are its own.
        UiTest::SetUp();
        panel = std::make_unique<RecordingsPanel>(rx(), workspace);
        panel->resize(700, 600);
        // Needed for the isVisible() checks, since a child of a hidden widget counts as hidden;
        // showing also lists the folder.
        panel->show();
        refreshViews();
    }

    // A recording of `bytes` bytes and `seconds` long, `age` seconds old.
    fs::path record(const std::string& name, size_t bytes, double seconds, int age = 0)
    {
        const fs::path path = rx().recordingsFolder() / name;
        std::ofstream(path) << std::string(bytes, 'x');
        // The stream above is a temporary and has closed by now. Set any earlier, the time would
        // be overwritten by the write. Ages of 10, 30 and 60 seconds give rows 0, 1 and 2.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age));
        // Keyed by the bare file name, not by the path.
        fixture.audioFileInfo.durations[name] = seconds;
        return path;
    }

    // Lists the folder, and lets the lengths be read.
    void reload()
    {
        rx().reloadRecordings();
        fixture.time.runReady();
        refreshViews();
    }

    // Reads the panel's present rows at each call. ASSERT_LT cannot stand in a function that
    // returns a value, so a bad index records a failure and gives nullptr; callers dereference the
    // result, so check the row count first where it may have changed.
    RecordingRow* row(size_t index)
    {
        const auto rows = panel->rows();
        EXPECT_LT(index, rows.size());
        return index < rows.size() ? rows[index] : nullptr;
    }

    static QString nameOf(RecordingRow& row) { return child<QLabel>(row, "recordingName")->text(); }
    static QString detailOf(RecordingRow& row) { return child<QLabel>(row, "recordingDetail")->text(); }
    // The symbol is how a row tells its state: "play.circle.fill" at rest, "stop.circle.fill"
    // while it plays.
    static std::string playSymbol(RecordingRow& row) { return symbolOf(*child<QPushButton>(row, "playButton")); }
    static void click(RecordingRow& row, const char* name) { child<QAbstractButton>(row, name)->click(); }

    std::unique_ptr<RecordingsPanel> panel;
};

} // namespace

// The fraction is cut, not rounded: 59.99 stays 0:59, and 65.9 is 65 seconds, 1:05. Minutes run on
// past an hour, so 3725 = 62 * 60 + 5 reads 62:05. 1e300 is finite but fits no integer type, so a
// check for NaN and infinity alone would not cover it.
TEST(RecordingRowTexts, DurationIsMinutesAndSecondsWithoutHours)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        { 0, "0:00" }, { 59.99, "0:59" }, { 65.9, "1:05" }, { 600, "10:00" }, { 3600, "60:00" }, { 3725, "62:05" },
        // Nothing a readable file gives: shown as nothing played.
        { -3, "0:00" }, { std::nan(""), "0:00" }, { std::numeric_limits<double>::infinity(), "0:00" }, { 1e300, "0:00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordingRow::durationText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(RecordingRowTexts, SizeInDecimalUnitsAndNameWithoutItsLastExtension)
{
    EXPECT_EQ(RecordingRow::sizeText(0), QStringLiteral("0 bytes"));
    EXPECT_EQ(RecordingRow::sizeText(999), QStringLiteral("999 bytes"));
    EXPECT_EQ(RecordingRow::sizeText(1000), QStringLiteral("1.0 kB"));
    // 1.25 is exact in binary, so this is a true tie and pins rounding half up; half to even would
    // give 1.2.
    EXPECT_EQ(RecordingRow::sizeText(1'250'000), QStringLiteral("1.3 MB"));
    // Only the folder and the final ".m4a" go; the dots inside the time stay.
    EXPECT_EQ(RecordingRow::displayName("/r/Study 2024-01-02 03.04.05.m4a"), QStringLiteral("Study 2024-01-02 03.04.05"));
}

TEST_F(RecordingsPanelTest, CountAndEmptyStateFollowTheList)
{
    auto* count = child<QLabel>(*panel, "recordingsCount");
    auto* empty = child<QWidget>(*panel, "emptyRecordings");
    EXPECT_EQ(count->text(), QStringLiteral("0 recordings"));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_TRUE(panel->rows().empty());

    record("a.m4a", 10, 1);
    reload();
    EXPECT_EQ(count->text(), QStringLiteral("1 recording"));
    EXPECT_FALSE(empty->isVisible());

    record("b.m4a", 10, 1);
    // The button has to list the folder by itself. The ready work is not run here, because the
    // count does not wait for the lengths.
    child<QAbstractButton>(*panel, "refreshButton")->click();
    refreshViews();
    EXPECT_EQ(count->text(), QStringLiteral("2 recordings"));
    EXPECT_EQ(panel->rows().size(), 2u);
}

TEST_F(RecordingsPanelTest, RowsShowNameDurationAndSizeNewestFirst)
{
    // With ".m4a" this makes 204 bytes, below the 255 that common file systems allow for a name.
    const std::string longName(200, 'n');
    record("Study 2024-01-02 03.04.05.m4a", 1'250'000, 59.99, 30);
    record("Kitchen.m4a", 999, 3725, 10);
    record(longName + ".m4a", 10, 600, 60);
    // The rows come at once, each length as it is read.
    rx().reloadRecordings();
    // The ready work has not run yet, so no length is known and the detail is the size alone,
    // without the separator.
    refreshViews();
    ASSERT_EQ(panel->rows().size(), 3u);
    EXPECT_EQ(detailOf(*row(0)), QStringLiteral("999 bytes"));
    fixture.time.runReady();
    refreshViews();
    ASSERT_EQ(panel->rows().size(), 3u);
    EXPECT_EQ(nameOf(*row(0)), QStringLiteral("Kitchen"));
    EXPECT_EQ(detailOf(*row(0)), QStringLiteral("62:05 · 999 bytes"));
    EXPECT_EQ(nameOf(*row(1)), QStringLiteral("Study 2024-01-02 03.04.05"));
    EXPECT_EQ(detailOf(*row(1)), QStringLiteral("0:59 · 1.3 MB"));
    // A long name stays on one line inside the row.
    auto* name = child<QLabel>(*row(2), "recordingName");
    // The label keeps the full text, so any shortening is a matter of drawing.
    EXPECT_EQ(name->text().size(), 200);
    settleLayouts();
    // A wrapped name would make this row taller than the one with a short name.
    EXPECT_EQ(row(2)->height(), row(0)->height());
    EXPECT_LE(row(2)->width(), panel->width());
}

TEST_F(RecordingsPanelTest, OneRowAtATimeIsMarkedPlaying)
{
    record("a.m4a", 10, 5, 1);
    record("b.m4a", 10, 5, 2);
    reload();
    // Both pointers are used to the end of the test, which relies on playback changing the rows in
    // place instead of making new ones.
    RecordingRow* a = row(0);
    RecordingRow* b = row(1);
    EXPECT_EQ(playSymbol(*a), "play.circle.fill");

    click(*a, "playButton");
    refreshViews();
    EXPECT_EQ(playSymbol(*a), "stop.circle.fill");
    // Pressed while the first still plays: its mark must clear without a click of its own.
    click(*b, "playButton");
    refreshViews();
    EXPECT_EQ(playSymbol(*a), "play.circle.fill");
    EXPECT_EQ(playSymbol(*b), "stop.circle.fill");
    click(*b, "playButton");
    refreshViews();
    EXPECT_EQ(playSymbol(*b), "play.circle.fill");
    EXPECT_EQ(rx().playing(), std::nullopt);
    // The second press on b reached the newest player as exactly one stop.
    EXPECT_EQ(fixture.players.players.back()->stops, 1);
}

TEST_F(RecordingsPanelTest, TheMarkClearsAsTheFileEnds)
{
    record("a.m4a", 10, 5);
    reload();
    click(*row(0), "playButton");
    fixture.time.advance(std::chrono::milliseconds(4900));
    refreshViews();
    EXPECT_EQ(playSymbol(*row(0)), "stop.circle.fill");
    // The player says it has played out: no later check is waited for.
    fixture.players.playOut(0);
    // The clock still stands at 4.9 of 5 seconds, so a mark that waited for the full length would
    // remain.
    fixture.time.runReady();
    refreshViews();
    EXPECT_EQ(playSymbol(*row(0)), "play.circle.fill");
}

TEST_F(RecordingsPanelTest, DeletingThePlayingRecordingStopsItAndTakesItsRow)
{
    const fs::path a = record("a.m4a", 10, 5, 1);
    record("b.m4a", 10, 5, 2);
    reload();
    click(*row(0), "playButton");
    refreshViews();
    // One click deletes, with no question in between, even while the file plays.
    click(*row(0), "deleteButton");
    refreshViews();
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(rx().playing(), std::nullopt);
    // Asserted before row(0) is read again, since the old row is gone and index 0 now means b.
    ASSERT_EQ(panel->rows().size(), 1u);
    EXPECT_EQ(nameOf(*row(0)), QStringLiteral("b"));
    EXPECT_EQ(playSymbol(*row(0)), "play.circle.fill");
}

TEST_F(RecordingsPanelTest, FolderFileManagerAndShareGetTheirOwnAddresses)
{
    const fs::path a = record("Ann 2024-01-02 03.04.05.m4a", 10, 5);
    reload();
    child<QAbstractButton>(*panel, "openFolderButton")->click();
    // Whole lists are compared here and below, so a second call from one click would fail too.
    EXPECT_EQ(workspace.opened, std::vector<std::string> { rx().recordingsFolder().string() });

    click(*row(0), "revealButton");
    EXPECT_EQ(workspace.revealed, std::vector<fs::path> { a });

    QMenu* menu = row(0)->shareMenu();
    menu->findChild<QAction*>(QStringLiteral("mailFileAction"))->trigger();
    EXPECT_EQ(workspace.mailed, std::vector<fs::path> { a });
    menu->findChild<QAction*>(QStringLiteral("copyFileAction"))->trigger();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->urls().size(), 1);
    // The clipboard holds a file URL, not text; toLocalFile() undoes its encoding, so the spaces
    // in the name must survive the round trip.
    EXPECT_EQ(copied->urls().front().toLocalFile().toStdString(), a.string());
}

TEST_F(RecordingsPanelTest, ShowingThePageListsTheFolderAgain)
{
    panel->hide();
    record("copied in.m4a", 10, 5);
    // A refresh of the views does not make a hidden panel look at the folder; the show below does.
    refreshViews();
    EXPECT_TRUE(panel->rows().empty());
    panel->show();
    refreshViews();
    ASSERT_EQ(panel->rows().size(), 1u);
    EXPECT_EQ(nameOf(*row(0)), QStringLiteral("copied in"));
}
