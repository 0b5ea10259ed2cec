/*
 * Checks that bringing a KeyedListModel to a new list tells its views no more than what changed
 * and leaves exactly the new rows. lines() builds rows from a short text, and record() runs sync()
 * while it listens to the model's signals and writes them down as one string. A table then
 * compares that string, and the final rows, with what is expected.
 */
#include "ui/keyed_list_model.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace quillon;

namespace {

// A row "id=value", keyed by id.
struct Line {
    std::string id;
    std::string value;

    // The value is left out of the key, so "b" and "b=2" are the same row with changed data, not
    // one row gone and another come.
    std::string key() const { return id; }
    QString text() const { return QString::fromStdString(id + "=" + value); }
    bool operator==(const Line&) const = default;
};

// "a b=2 c": rows a, b and c, b with the value 2.
std::vector<Line> lines(const std::string& spec)
{
    std::vector<Line> rows;
    std::istringstream words(spec);
    // Splits at white space; an empty text gives no rows.
    for (std::string word; words >> word;) {
        const size_t equals = word.find('=');
        // For "b=2" the sign is at 1, giving id "b" and value "2". Without a sign substr() takes
        // the whole word and the value is empty.
        rows.push_back({ word.substr(0, equals), equals == std::string::npos ? "" : word.substr(equals + 1) });
    }
    return rows;
}

// What the model told its views, as "-first..last", "+first..last", "~first..last" and "reset".
std::string record(KeyedListModel<Line>& model, const std::vector<Line>& next)
{
    std::string told;
    const auto say = [&told](const std::string& what) { told += (told.empty() ? "" : " ") + what; };
    const auto range = [](char sign, int first, int last) {
        return sign + std::to_string(first) + ".." + std::to_string(last);
    };
    // The connections end with this object. Their lambdas refer to locals of this function, so
    // they must not outlive the call.
    QObject scope;
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &scope,
                     [&](const QModelIndex&, int first, int last) { say(range('-', first, last)); });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &scope,
                     [&](const QModelIndex&, int first, int last) { say(range('+', first, last)); });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &scope,
                     [&](const QModelIndex& first, const QModelIndex& last) { say(range('~', first.row(), last.row())); });
    QObject::connect(&model, &QAbstractItemModel::modelReset, &scope, [&] { say("reset"); });
    model.sync(next);
    return told;
}

} // namespace

TEST(KeyedListModel, TellsTheViewsOnlyWhatCameWentOrChanged)
{
    // Row numbers are those at the moment of each signal. From "a b c" to "b=2 d", c goes from row
    // 2, then a from row 0; b is now row 0 and changes there, and d comes in at row 1. Removing
    // from the back keeps the numbers of earlier rows valid.
    const struct {
        const char* from;
        const char* to;
        const char* told;
    } cases[] = {
        { "a b c", "a b c", "" },
        { "a b c", "a b=2 c", "~1..1" },
        { "a b c d", "a=1 b=1 c d=1", "~0..1 ~3..3" },
        { "a b c", "a c", "-1..1" },
        { "a b c d e", "a e", "-1..3" },
        { "a b c d", "b", "-2..3 -0..0" },
        { "a b c", "x a b y c z", "+0..0 +3..3 +5..5" },
        { "", "a b", "+0..1" },
        { "a b c", "", "-0..2" },
        { "a b c", "b=2 d", "-2..2 -0..0 ~0..0 +1..1" },
        // Kept rows that change places, and keys that name two rows, reset the view.
        { "a b c", "c b a", "reset" },
        { "a b", "a x a", "reset" },
    };
    for (const auto& c : cases) {
        KeyedListModel<Line> model;
        // The starting rows go in before anything listens, so only the second sync is recorded.
        model.sync(lines(c.from));
        // Checks every signal against the rows it reports.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        EXPECT_EQ(record(model, lines(c.to)), c.told) << c.from << " -> " << c.to;
        // The right signals could still leave wrong rows, so the content is compared too.
        EXPECT_EQ(model.rows(), lines(c.to)) << c.from << " -> " << c.to;
    }
}

TEST(KeyedListModel, RowsReadTheirTextToViewsAndScreenReaders)
{
    KeyedListModel<Line> model;
    model.sync(lines("a=1 b=2"));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.rowCount(model.index(0)), 0); // a list, not a tree
    for (int role : { int(Qt::DisplayRole), int(Qt::AccessibleTextRole) })
        EXPECT_EQ(model.index(1).data(role).toString(), QStringLiteral("b=2")) << role;
    EXPECT_FALSE(model.index(1).data(Qt::DecorationRole).isValid());
    // Row 2 is past the end, so the index is invalid and yields no data.
    EXPECT_FALSE(model.index(2).data(Qt::DisplayRole).isValid());
}
