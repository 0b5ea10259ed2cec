/*
 * Offers playback commands and a list of the phones' pooled songs. The transport buttons send
 * their command word to the model, and a click in the list sends the song's owner and ID.
 * `refresh`, run by the model watch, sets the play button's symbol, switches between the empty
 * card and the list card, and hands the list model fresh lines that `SongDelegate` paints. The
 * transport card must exist before the first `refresh`, which writes to its play button.
 */
#include "ui/music_panel.h"

#include "models/mac_model.h"
#include "ui/button_face.h"
#include "ui/card.h"
#include "ui/divider.h"
#include "ui/keyed_list_model.h"
#include "ui/model_watch.h"
#include "ui/row_list_view.h"
#include "ui/symbol_label.h"
#include "ui/symbols.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace quillon {
namespace {

// Both are font sizes, which `Symbols::box` turns into the side of a symbol's box.
constexpr int kLargeTitle = 26;
constexpr int kSymbolPlay = 44;

// Makes a button that is a symbol alone. It has no text, so the accessible name is all a screen
// reader can announce. The ink is passed on as a function, not as a colour fixed here.
QPushButton* plainSymbol(std::string symbol, qreal fontSize, std::function<QColor()> ink, const char* name,
                         const QString& accessibleName)
{
    LabelArt art;
    art.symbol = std::move(symbol);
    art.symbolBox = Symbols::box(fontSize);
    art.ink = std::move(ink);
    auto* button = makeButton({ LabelFace { std::move(art) } }, QString());
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(accessibleName);
    return button;
}

// The theme must size its fonts in pixels: QFont gives -1 here for a font sized in points.
qreal pixels(FontRole role)
{
    return Theme::font(role).pixelSize();
}

} // namespace

// What a song's row shows.
struct MusicPanel::SongLine {
    PoolSong song;
    QString owner; // "From " and the owner's name

    // Identifies the song across refreshes, whatever happens to its title or owner's name in the
    // line.
    std::string key() const { return song.id(); }
    // Joins title and owner, so a song "Blue" with the owner text "From Kitchen" reads "Blue, From
    // Kitchen".
    QString text() const { return QString::fromStdString(song.title) + QStringLiteral(", ") + owner; }
    // Compares the owner text too, so a line whose owner was renamed counts as changed even though
    // the song is the same.
    bool operator==(const SongLine&) const = default;
};

// A song's row: the note tile, the title over "From" and the owner, the play button, and a
// divider under the text column of every row but the last.
class MusicPanel::SongDelegate : public RowDelegate {
public:
    static constexpr int kPadX = 10;
    static constexpr int kPadY = 7;
    static constexpr int kTile = 36;
    // The text column starts at 10 + 36 + 12 = 58 pixels from the row's left edge; the divider
    // starts there too.
    static constexpr int kTextInset = kPadX + kTile + 12;

    // `height()` is static, so it can be called before the base class exists. The delegate keeps a
    // reference to `songs`, which must outlive its use.
    explicit SongDelegate(const KeyedListModel<SongLine>& songs)
        : RowDelegate(height(), kPadX, 12)
        , m_songs(songs)
    {
    }

    // Each row gets the same single button, so the index is not needed.
    std::vector<Button> buttons(const QModelIndex&) const override
    {
        Button play;
        play.id = kPlayButton;
        LabelArt art;
        art.symbol = "play.circle.fill";
        art.symbolBox = Symbols::box(pixels(FontRole::title2));
        art.ink = &Theme::accent;
        play.face = { LabelFace { std::move(art) } };
        play.name = tr("Play");
        return { play };
    }

protected:
    void paintContent(QPainter& painter, const QRect& row, const QRect& content,
                      const QModelIndex& index) const override
    {
        const SongLine& line = m_songs.row(index.row());
        painter.setRenderHint(QPainter::Antialiasing);
        // Centres the tile in the inner height. With text 40 pixels high, it sits (40 - 36) / 2 =
        // 2 pixels below the padding; with text lower than the tile, the offset is 0.
        const QRectF tile(row.left() + kPadX, row.top() + kPadY + (inner() - kTile) / 2.0, kTile, kTile);
        QPainterPath plate;
        plate.addRoundedRect(tile, 8, 8);
        painter.fillPath(plate, Theme::withOpacity(Theme::accent(), 0.14));
        const qreal box = Symbols::box(pixels(FontRole::body));
        Symbols::draw(painter, QRectF(tile.center().x() - box / 2, tile.center().y() - box / 2, box, box),
                      "music.note", Theme::accent());

        const QFont title = Theme::font(FontRole::callout, QFont::Medium);
        const QFont caption = Theme::font(FontRole::caption);
        const QFontMetrics titleMetrics(title);
        const QFontMetrics captionMetrics(caption);
        const int x = row.left() + kTextInset;
        // QRect's `right()` is the last pixel inside, hence the + 1: a content right of 299 and a
        // text start of 58 leave 242 pixels. A row too narrow for text gives 0, not a negative
        // width.
        const int width = std::max(0, content.right() + 1 - x);
        // Centres both lines as one block: a text height of 31 in an inner height of 36 starts 2
        // pixels down, after integer division.
        int y = row.top() + kPadY + (inner() - textHeight()) / 2;
        painter.setFont(title);
        painter.setPen(Theme::primaryText());
        painter.drawText(QRect(x, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(QString::fromStdString(line.song.title), Qt::ElideRight, width));
        // The 1 pixel gap between the lines is also counted in `textHeight`; the two must change
        // together.
        y += titleMetrics.height() + 1;
        painter.setFont(caption);
        painter.setPen(Theme::secondaryText());
        painter.drawText(QRect(x, y, width, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         captionMetrics.elidedText(line.owner, Qt::ElideRight, width));

        // The divider takes the row's bottom pixel, which `height` adds for it. Of three songs,
        // rows 0 and 1 have one.
        if (index.row() + 1 < m_songs.rowCount())
            painter.fillRect(QRect(x, row.bottom(), row.right() + 1 - x, 1), Theme::separator());
    }

private:
    // Must use the same fonts as `paintContent`, or the text would be off centre or cut.
    static int textHeight()
    {
        return QFontMetrics(Theme::font(FontRole::callout, QFont::Medium)).height() + 1
            + QFontMetrics(Theme::font(FontRole::caption)).height();
    }
    // The row less its padding and divider.
    static int inner() { return std::max(kTile, textHeight()); }
    // With text no higher than the tile, a row is 36 + 2 * 7 + 1 = 51 pixels high.
    static int height() { return inner() + 2 * kPadY + 1; }

    const KeyedListModel<SongLine>& m_songs;
};

// The list and its delegate both use `*m_songs`, so `m_songs` has to be initialised before
// `m_list`, which depends on the order in which the class declares them.
MusicPanel::MusicPanel(MacModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_empty(new Card(24))
    , m_listCard(new Card(6))
    , m_songs(new KeyedListModel<SongLine>(this))
    , m_list(new RowListView(*m_songs, new SongDelegate(*m_songs), [this](int row, int) {
        // The row number is looked up at the click, so it refers to the list as it stands then.
        const PoolSong& song = m_songs->row(row).song;
        m_model.sendPlaySong(song.owner, song.songID);
    }))
{
    setObjectName(QStringLiteral("musicPanel"));

    auto* heading = new ThemedLabel(FontRole::headline, QFont::Normal, ThemedLabel::Tone::primary);
    heading->setText(tr("Song pool"));
    auto* refreshPool = makeThemedButton(ThemedFace::Style::bordered, ThemedFace::Size::small, tr("Refresh"));
    refreshPool->setObjectName(QStringLiteral("refreshPoolButton"));
    setSymbol(*refreshPool, "arrow.clockwise");
    connect(refreshPool, &QPushButton::clicked, this, [this] { m_model.refreshSongPool(); });
    auto* header = new QHBoxLayout;
    header->addWidget(heading, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(refreshPool, 0, Qt::AlignVCenter);

    m_empty->setObjectName(QStringLiteral("emptyPool"));
    auto* note = new SymbolLabel("music.note.list", Symbols::box(kLargeTitle), &Theme::accent);
    auto* emptyTitle = new ThemedLabel(FontRole::headline, QFont::Normal, ThemedLabel::Tone::primary);
    emptyTitle->setObjectName(QStringLiteral("emptyPoolTitle"));
    emptyTitle->setText(tr("No songs yet"));
    auto* emptyHint = new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::secondary);
    emptyHint->setObjectName(QStringLiteral("emptyPoolHint"));
    emptyHint->setText(tr("Songs your phones add to the Song pool appear here. Tap Refresh after adding some."));
    emptyHint->setWordWrap(true);
    emptyHint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* empty = new QVBoxLayout(m_empty->content());
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(8);
    empty->addWidget(note, 0, Qt::AlignHCenter);
    empty->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    empty->addWidget(emptyHint);

    m_listCard->setObjectName(QStringLiteral("poolList"));
    m_list->setObjectName(QStringLiteral("poolSongs"));
    m_list->setAccessibleName(tr("Song pool"));
    auto* list = new QVBoxLayout(m_listCard->content());
    list->setContentsMargins(0, 0, 0, 0);
    list->addWidget(m_list);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    // Sets `m_playPause` as well as making the card, so it has to run before `refresh` below.
    layout->addWidget(makeTransport());
    layout->addLayout(header);
    // Both cards stay in the layout; `refresh` shows just one of them, and a hidden one takes no
    // room.
    layout->addWidget(m_empty);
    layout->addWidget(m_listCard);
    layout->addStretch(1);

    new ModelWatch({ &m_model }, [this] { refresh(); }, this);
    refresh();
}

// Builds the five buttons from one table and returns the card without a parent; the layout it is
// added to gives it one.
QWidget* MusicPanel::makeTransport()
{
    auto* card = new Card(16);
    card->setObjectName(QStringLiteral("transportCard"));
    // `word` is what the model is sent at a click, `name` is the object name, and `title` is the
    // accessible name.
    const struct {
        const char* symbol;
        qreal size;
        const char* word;
        const char* name;
        QString title;
    } buttons[] = {
        { "backward.fill", pixels(FontRole::title2), "prev", "previousButton", tr("Previous") },
        { "play.circle.fill", kSymbolPlay, "play_pause_toggle", "playPauseButton", tr("Play or pause") },
        { "forward.fill", pixels(FontRole::title2), "next", "nextButton", tr("Next") },
        { "speaker.minus.fill", pixels(FontRole::title3), "vdown", "volumeDownButton", tr("Volume down") },
        { "speaker.plus.fill", pixels(FontRole::title3), "vup", "volumeUpButton", tr("Volume up") },
    };
    auto* row = new QHBoxLayout(card->content());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(22);
    row->addStretch(1);
    for (const auto& b : buttons) {
        // The string_view compares the characters; `==` on two plain `const char*` would compare
        // addresses.
        const bool play = std::string_view(b.word) == "play_pause_toggle";
        auto* button = plainSymbol(b.symbol, b.size, play ? &Theme::accent : &Theme::primaryText, b.name, b.title);
        if (play)
            m_playPause = button;
        // The handler runs long after the loop, so it holds its own copy of the word, not a
        // reference to `b`.
        const std::string word = b.word;
        connect(button, &QPushButton::clicked, this, [this, word] { m_model.sendCommand(word); });
        // Sets the volume buttons apart from the playback buttons with a line before the first of
        // them.
        if (std::string_view(b.word) == "vdown") {
            auto* divider = new Divider;
            divider->setFixedSize(1, 26);
            row->addWidget(divider, 0, Qt::AlignVCenter);
        }
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    // Together with the stretch at the start, this keeps the buttons centred in the card.
    row->addStretch(1);
    return card;
}

void MusicPanel::showEvent(QShowEvent* event)
{
    // Coming into view asks the phones for their songs while the pool is empty; a window
    // coming back from the dock is no new look at the panel.
    if (!event->spontaneous() && m_model.songs().empty())
        m_model.refreshSongPool();
    QWidget::showEvent(event);
}

// Chooses pause as soon as one target may be playing. A host missing from `phones` counts as
// playing, so one paused phone and one unknown host give the pause symbol. With no targets at all,
// `any_of` is false and the play symbol shows.
std::string MusicPanel::playPauseSymbol(const MacModel& model)
{
    const auto& phones = model.phones();
    // Held in a local so that `begin` and `end` below belong to the same container.
    const auto targets = model.commandTargets();
    const bool pauses = std::any_of(targets.begin(), targets.end(), [&phones](const std::string& host) {
        const auto found = phones.find(host);
        return found == phones.end() || found->second.playing != false;
    });
    return pauses ? "pause.circle.fill" : "play.circle.fill";
}

void MusicPanel::refresh()
{
    // Starts from the button's present art and replaces only the symbol, so the size and ink set
    // by `makeTransport` stay.
    LabelArt art = lookOf<LabelFace>(*m_playPause).art;
    art.symbol = playPauseSymbol(m_model);
    ButtonFace::set(*m_playPause, { LabelFace { std::move(art) } });

    const std::vector<PoolSong>& songs = m_model.songs();
    m_empty->setVisible(songs.empty());
    m_listCard->setVisible(!songs.empty());
    // The lines are built anew each time, with the owner's display name asked for again, so a
    // renamed phone shows up even when the songs are unchanged.
    std::vector<SongLine> lines;
    lines.reserve(songs.size());
    for (const PoolSong& song : songs)
        lines.push_back({ song, tr("From ") + QString::fromStdString(m_model.displayName(song.owner)) });
    m_songs->sync(std::move(lines));
}

} // namespace quillon
