#include "ui/music_panel.h"

#include "models/mac_model.h"
#include "ui/card.h"
#include "ui/divider.h"
#include "ui/model_watch.h"
#include "ui/plain_button.h"
#include "ui/symbol_label.h"
#include "ui/symbols.h"
#include "ui/theme.h"
#include "ui/themed_button.h"
#include "ui/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace quillon {
namespace {

constexpr int kLargeTitle = 26;
constexpr int kSymbolPlay = 44;

PlainButton* plainSymbol(std::string symbol, qreal fontSize, std::function<QColor()> ink, const char* name,
                         const QString& accessibleName)
{
    LabelArt art;
    art.symbol = std::move(symbol);
    art.symbolBox = Symbols::box(fontSize);
    art.ink = std::move(ink);
    auto* button = new PlainButton(std::move(art));
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(accessibleName);
    return button;
}

qreal pixels(FontRole role)
{
    return Theme::font(role).pixelSize();
}

// The 36-point tile with the note on it.
class SongTile : public QWidget {
public:
    SongTile()
    {
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(tile, Theme::withOpacity(Theme::accent(), 0.14));
        const qreal box = Symbols::box(pixels(FontRole::body));
        Symbols::draw(painter, QRectF((width() - box) / 2, (height() - box) / 2, box, box), "music.note",
                      Theme::accent());
    }
};

} // namespace

class MusicPanel::SongRow : public QWidget {
public:
    SongRow(MacModel& model, const PoolSong& song)
        : m_title(new ThemedLabel(FontRole::callout, QFont::Medium, ThemedLabel::Tone::primary))
        , m_owner(new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::secondary))
        , m_divider(new Divider)
    {
        setObjectName(QStringLiteral("song:") + QString::fromStdString(song.id()));
        m_title->setObjectName(QStringLiteral("songTitle"));
        m_title->setElided(true);
        m_owner->setObjectName(QStringLiteral("songOwner"));
        m_owner->setElided(true);
        auto* play = plainSymbol("play.circle.fill", pixels(FontRole::title2), &Theme::accent, "playSongButton",
                                 tr("Play"));
        const std::string owner = song.owner;
        const std::string songId = song.songID;
        connect(play, &PlainButton::clicked, this, [&model, owner, songId] { model.sendPlaySong(owner, songId); });

        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(m_title);
        texts->addWidget(m_owner);
        auto* line = new QHBoxLayout;
        line->setContentsMargins(10, 7, 10, 7);
        line->setSpacing(12);
        line->addWidget(new SongTile, 0, Qt::AlignVCenter);
        line->addLayout(texts, 1);
        line->addWidget(play, 0, Qt::AlignVCenter);
        // The divider starts under the text column.
        auto* divider = new QHBoxLayout;
        divider->setContentsMargins(58, 0, 0, 0);
        divider->addWidget(m_divider);
        m_divider->setObjectName(QStringLiteral("songDivider"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addLayout(line);
        layout->addLayout(divider);
    }

    void setSong(const PoolSong& song, const std::string& ownerName, bool last)
    {
        m_title->setText(QString::fromStdString(song.title));
        m_owner->setText(tr("From ") + QString::fromStdString(ownerName));
        m_divider->setVisible(!last);
    }

private:
    ThemedLabel* m_title;
    ThemedLabel* m_owner;
    Divider* m_divider;
};

MusicPanel::MusicPanel(MacModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_empty(new Card(24))
    , m_list(new Card(6))
    , m_rowLayout(new QVBoxLayout(m_list->content()))
    , m_rows(m_rowLayout)
{
    setObjectName(QStringLiteral("musicPanel"));

    auto* heading = new ThemedLabel(FontRole::headline, QFont::Normal, ThemedLabel::Tone::primary);
    heading->setText(tr("Song pool"));
    auto* refreshPool = new ThemedButton(ThemedButton::Style::bordered, ThemedButton::Size::small, tr("Refresh"));
    refreshPool->setObjectName(QStringLiteral("refreshPoolButton"));
    refreshPool->setSymbol("arrow.clockwise");
    connect(refreshPool, &ThemedButton::clicked, this, [this] { m_model.refreshSongPool(); });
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

    m_list->setObjectName(QStringLiteral("poolList"));
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(makeTransport());
    layout->addLayout(header);
    layout->addWidget(m_empty);
    layout->addWidget(m_list);
    layout->addStretch(1);

    new ModelWatch({ &m_model }, [this] { refresh(); }, this);
    refresh();
}

QWidget* MusicPanel::makeTransport()
{
    auto* card = new Card(16);
    card->setObjectName(QStringLiteral("transportCard"));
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
        const bool play = std::string_view(b.word) == "play_pause_toggle";
        auto* button = plainSymbol(b.symbol, b.size, play ? &Theme::accent : &Theme::primaryText, b.name, b.title);
        if (play)
            m_playPause = button;
        const std::string word = b.word;
        connect(button, &PlainButton::clicked, this, [this, word] { m_model.sendCommand(word); });
        if (std::string_view(b.word) == "vdown") {
            auto* divider = new Divider;
            divider->setFixedSize(1, 26);
            row->addWidget(divider, 0, Qt::AlignVCenter);
        }
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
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

std::vector<QWidget*> MusicPanel::rows() const
{
    const std::vector<SongRow*> rows = m_rows.rows();
    return { rows.begin(), rows.end() };
}

std::string MusicPanel::playPauseSymbol(const MacModel& model)
{
    const auto& phones = model.phones();
    const auto targets = model.commandTargets();
    const bool pauses = std::any_of(targets.begin(), targets.end(), [&phones](const std::string& host) {
        const auto found = phones.find(host);
        return found == phones.end() || found->second.playing != false;
    });
    return pauses ? "pause.circle.fill" : "play.circle.fill";
}

void MusicPanel::refresh()
{
    LabelArt art = m_playPause->art();
    art.symbol = playPauseSymbol(m_model);
    m_playPause->setArt(std::move(art));

    const std::vector<PoolSong>& songs = m_model.songs();
    m_empty->setVisible(songs.empty());
    m_list->setVisible(!songs.empty());
    const PoolSong* last = songs.empty() ? nullptr : &songs.back();
    const auto show = [this, last](SongRow& row, const PoolSong& song) {
        row.setSong(song, m_model.displayName(song.owner), &song == last);
    };
    m_rows.sync(
        songs, [](const PoolSong& song) { return song.id(); },
        [this, &show](const PoolSong& song) {
            auto* row = new SongRow(m_model, song);
            show(*row, song);
            return row;
        },
        show);
    // Rows made before the panel is first laid out must reach its size hint.
    m_list->content()->updateGeometry();
}

} // namespace quillon
