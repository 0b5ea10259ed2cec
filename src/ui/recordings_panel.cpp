/*
 * Lists the model's recordings under a small header and lets the user reload them or open their
 * folder. Showing the page and the Refresh button only ask the model to reload; the widgets change
 * in refresh, which runs at construction and through the ModelWatch. The layout m_rows is the sole
 * record of which rows exist, so the row list is read back from it each time.
 */
#include "ui/recordings_panel.h"

#include "models/receiver_model.h"
#include "platform/workspace.h"
#include "ui/button_face.h"
#include "ui/card.h"
#include "ui/model_watch.h"
#include "ui/recording_row.h"
#include "ui/symbol_label.h"
#include "ui/symbols.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillon {
namespace {

// The icon and texts are made without a parent; adding them to the card's layout gives them one.
// As this is a free function, its strings are translated in QObject's context, not the panel's.
Card* emptyState(QWidget* parent)
{
    auto* card = new Card(28, parent);
    card->setObjectName(QStringLiteral("emptyRecordings"));
    auto* icon = new SymbolLabel("waveform.badge.mic", Symbols::box(34), &Theme::accent);
    auto* title = new ThemedLabel(FontRole::headline, QFont::Normal, ThemedLabel::Tone::primary);
    title->setText(QObject::tr("No recordings yet"));
    auto* hint = new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::secondary);
    hint->setObjectName(QStringLiteral("emptyHint"));
    hint->setText(QObject::tr("Press Record on the Receive page while a phone plays here. Files are saved as .m4a."));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* layout = new QVBoxLayout(card->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(hint);
    return card;
}

QPushButton* headerButton(const char* name, const QString& text, const std::string& symbol, QWidget* parent)
{
    auto* button = makeThemedButton(ThemedFace::Style::bordered, ThemedFace::Size::small, text, parent);
    button->setObjectName(QString::fromLatin1(name));
    setSymbol(*button, symbol);
    return button;
}

} // namespace

RecordingsPanel::RecordingsPanel(ReceiverModel& rx, Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_rx(rx)
    , m_workspace(workspace)
    , m_count(new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::secondary, this))
    , m_empty(emptyState(this))
    , m_rows(new QVBoxLayout)
{
    setObjectName(QStringLiteral("recordingsPanel"));
    m_count->setObjectName(QStringLiteral("recordingsCount"));
    auto* reload = headerButton("refreshButton", tr("Refresh"), "arrow.clockwise", this);
    auto* folder = headerButton("openFolderButton", tr("Open folder"), "folder", this);

    auto* header = new QHBoxLayout;
    header->addWidget(m_count, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(reload, 0, Qt::AlignVCenter);
    header->addWidget(folder, 0, Qt::AlignVCenter);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(12);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addLayout(header);
    layout->addWidget(m_empty);
    // m_rows was created without a parent; this hands it to the page's layout, which then owns it.
    layout->addLayout(m_rows);

    connect(reload, &QPushButton::clicked, this, [this] { m_rx.reloadRecordings(); });
    // The folder is asked for at the click, so the button follows the model's current value.
    connect(folder, &QPushButton::clicked, this, [this] { m_workspace.open(m_rx.recordingsFolder().string()); });

    new ModelWatch({ &m_rx }, [this] { refresh(); }, this);
    refresh();
}

// There is no check for spontaneous events, so the list is also reloaded when the window system
// shows the window again, as after minimising.
void RecordingsPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Files copied into the folder or removed while the page was away show up.
    m_rx.reloadRecordings();
}

QString RecordingsPanel::countText(size_t count)
{
    // Zero takes the plural: "0 recordings".
    return count == 1 ? tr("1 recording") : tr("%1 recordings").arg(count);
}

std::vector<RecordingRow*> RecordingsPanel::rows() const
{
    // The unchecked cast in the loop relies on refresh putting nothing but RecordingRow widgets
    // into m_rows. A stretch or another kind of widget added there would break it.
    std::vector<RecordingRow*> rows;
    for (int i = 0; i < m_rows->count(); ++i)
        rows.push_back(static_cast<RecordingRow*>(m_rows->itemAt(i)->widget()));
    return rows;
}

void RecordingsPanel::refresh()
{
    const auto& items = m_rx.recordings();
    m_count->setText(countText(items.size()));
    m_empty->setVisible(items.empty());

    // Rows are keyed by file: the same files keep their rows and take the new readings; any other
    // list is laid out anew. A row may be in the middle of its own click, so old ones go later.
    std::vector<RecordingRow*> rows = this->rows();
    // With both end iterators given, lists of different length compare unequal instead of running
    // past the end. Order counts too: rows for a, b against items b, a are rebuilt, and so is
    // everything when one new file appears.
    const bool sameFiles = std::equal(rows.begin(), rows.end(), items.begin(), items.end(),
                                      [](const RecordingRow* row, const RecordingItem& item) { return row->item().url == item.url; });
    if (!sameFiles) {
        for (RecordingRow* row : rows) {
            // Leaving the layout at once keeps the old row out of the next rows() call. It remains
            // a child of the panel until the event loop deletes it, so it must be hidden or it
            // would still be painted.
            m_rows->removeWidget(row);
            row->hide();
            row->deleteLater();
        }
        rows.clear();
        for (const RecordingItem& item : items) {
            auto* row = new RecordingRow(m_rx, m_workspace, item, this);
            m_rows->addWidget(row);
            // A child created under a parent that is already visible starts out hidden.
            row->show();
            rows.push_back(row);
        }
    }
    // Here rows and items have the same length and order on both paths, so one index serves both.
    // The playing state is set on every row, which turns the previous file's symbol back when
    // another one starts.
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i]->setItem(items[i]);
        rows[i]->setPlaying(m_rx.playing() == items[i].url);
    }
}

} // namespace quillon
