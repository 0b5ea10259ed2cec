/*
 * Shows one recording as a card and turns its clicks into calls on the receiver model (playback,
 * deletion) and the workspace (reveal, mail). The row holds its own copy of the item, which the
 * click handlers read when they run, so they act on the latest one set. A click changes nothing in
 * the row itself: the play symbol turns only when the owner calls setPlaying, and the texts only
 * through setItem.
 */
#include "ui/recording_row.h"

#include "models/receiver_model.h"
#include "platform/workspace.h"
#include "ui/button_face.h"
#include "ui/label_art.h"
#include "ui/symbols.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace quillon {
namespace {

// The button has no text, so the tip also serves as the name that screen readers announce.
QPushButton* iconButton(const char* name, const std::string& symbol, const QString& tip, QWidget* parent)
{
    auto* button = makeThemedButton(ThemedFace::Style::bordered, ThemedFace::Size::regular, QString(), parent);
    button->setObjectName(QString::fromLatin1(name));
    setSymbol(*button, symbol);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

// The file itself, for pasting into a file manager or a chat, and its path as text.
QMimeData* fileOnClipboard(const std::filesystem::path& file)
{
    // Ownership passes to the clipboard once the caller hands this to setMimeData. The same path
    // goes in as a URL, as plain text and as a "copy" line followed by the encoded URL, so the
    // receiving program can take the form it knows.
    auto* data = new QMimeData;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    data->setUrls({ url });
    data->setText(QString::fromStdString(file.string()));
    // GNOME's file manager pastes only what carries its own type.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    return data;
}

} // namespace

RecordingRow::RecordingRow(ReceiverModel& rx, Workspace& workspace, const RecordingItem& item, QWidget* parent)
    : Card(12, parent)
    , m_rx(rx)
    , m_workspace(workspace)
    , m_item(item)
    , m_play(makeButton({ LabelFace {} }, QString(), this))
    , m_name(new ThemedLabel(FontRole::callout, QFont::Medium, ThemedLabel::Tone::primary, this))
    , m_detail(new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::secondary, this))
    , m_shareMenu(new QMenu(this))
{
    setObjectName(QStringLiteral("recordingRow"));
    m_play->setObjectName(QStringLiteral("playButton"));
    m_name->setObjectName(QStringLiteral("recordingName"));
    m_name->setElided(true);
    m_detail->setObjectName(QStringLiteral("recordingDetail"));

    auto* reveal = iconButton("revealButton", "magnifyingglass", tr("Show in file manager"), this);
    auto* share = iconButton("shareButton", "square.and.arrow.up", tr("Share"), this);
    auto* remove = iconButton("deleteButton", "trash", tr("Delete"), this);
    // The helper gives all three icon buttons the same face, so the red is put on this one
    // afterwards.
    ButtonFace::edit<ThemedFace>(*remove, [](ThemedFace& face) {
        face.tint = &Theme::red;
        face.ink = &Theme::red; // destructive
    });

    m_shareMenu->setObjectName(QStringLiteral("shareMenu"));
    QAction* copy = m_shareMenu->addAction(tr("Copy file"));
    copy->setObjectName(QStringLiteral("copyFileAction"));
    QAction* mail = m_shareMenu->addAction(tr("Send by email…"));
    mail->setObjectName(QStringLiteral("mailFileAction"));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_name);
    texts->addWidget(m_detail);
    auto* layout = new QHBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(m_play, 0, Qt::AlignVCenter);
    // The stretch gives the texts all the spare width, which keeps the three buttons at the
    // trailing edge.
    layout->addLayout(texts, 1);
    layout->addWidget(reveal, 0, Qt::AlignVCenter);
    layout->addWidget(share, 0, Qt::AlignVCenter);
    layout->addWidget(remove, 0, Qt::AlignVCenter);

    // The row may go while its own click runs (delete, a reload): each action copies the item.
    connect(m_play, &QPushButton::clicked, this, [this] { m_rx.togglePlayback(RecordingItem(m_item)); });
    connect(reveal, &QPushButton::clicked, this, [this] { m_workspace.reveal(m_item.url); });
    // The menu opens at the button's lower left corner, in screen coordinates. popup() returns at
    // once, unlike exec(), so no nested event loop runs inside the click.
    connect(share, &QPushButton::clicked, this,
            [this, share] { m_shareMenu->popup(share->mapToGlobal(QPoint(0, share->height()))); });
    connect(copy, &QAction::triggered, this, [this] { QApplication::clipboard()->setMimeData(fileOnClipboard(m_item.url)); });
    connect(mail, &QAction::triggered, this, [this] { m_workspace.mailAttachment(m_item.url); });
    connect(remove, &QPushButton::clicked, this, [this] { m_rx.deleteRecording(RecordingItem(m_item)); });

    // Both calls are needed before the row is first seen: the labels have no text yet and the play
    // button was made with an empty face.
    showItem();
    setPlaying(false);
}

void RecordingRow::setItem(const RecordingItem& item)
{
    m_item = item;
    showItem();
}

void RecordingRow::showItem()
{
    m_name->setText(displayName(m_item.url));
    // The length follows once it is read.
    const QString size = sizeText(m_item.size);
    // While the item is still being measured only the size shows, such as "1.2 MB"; afterwards the
    // line reads "3:07 · 1.2 MB".
    m_detail->setText(m_item.measuring ? size : durationText(m_item.seconds) + QStringLiteral(" · ") + size);
}

void RecordingRow::setPlaying(bool playing)
{
    // Builds the whole face anew each time, so repeated calls with the same value do no harm. The
    // symbol's box is derived from the same pixel size as its font, so changing the 22 scales
    // both.
    QFont title = Theme::font(FontRole::title2);
    title.setPixelSize(22); // the title style, a step above title-2
    LabelArt art;
    art.symbol = playing ? "stop.circle.fill" : "play.circle.fill";
    art.font = title;
    art.symbolBox = Symbols::box(title.pixelSize());
    art.ink = &Theme::accent;
    ButtonFace::set(*m_play, { LabelFace { art } });
    // Names what a click will do, not the present state.
    m_play->setAccessibleName(playing ? tr("Stop") : tr("Play"));
}

QString RecordingRow::durationText(double seconds)
{
    // A readable file never gives anything else; the rest shows as nothing played.
    constexpr double kLimit = static_cast<double>(std::numeric_limits<int64_t>::max());
    // Casting a NaN, an infinity or a value beyond the range to an integer is undefined, so those
    // become 0 first, as do negative values. The comparison with the limit is strict because the
    // largest int64_t rounds up to 2^63 as a double, which no longer fits.
    const int64_t whole = std::isfinite(seconds) && seconds > 0 && seconds < kLimit ? static_cast<int64_t>(seconds) : 0;
    // 187.9 seconds are cut to 187 and give "3:07"; 3600 give "60:00". The casts match %lld where
    // int64_t is a plain long.
    return QString::asprintf("%lld:%02lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
}

QString RecordingRow::sizeText(int64_t bytes)
{
    // A negative size counts as 0. One decimal is kept, so 1500000 bytes read "1.5 MB" in an
    // English locale.
    return QLocale().formattedDataSize(std::max<int64_t>(bytes, 0), 1, QLocale::DataSizeSIFormat);
}

QString RecordingRow::displayName(const std::filesystem::path& url)
{
    // Only the last extension goes: "talk.v2.m4a" shows as "talk.v2".
    return QString::fromStdString(url.stem().string());
}

} // namespace quillon
