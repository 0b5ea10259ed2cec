#pragma once

#include <QWidget>

#include <string>

class QPushButton;

namespace quillon {

class Card;
class MacModel;
class RowListView;
template <typename Row>
class KeyedListModel;

// Remote control of the phones' music and the song pool: previous, play/pause, next and the
// volume for the phones the model picks, then the pool's songs with a play button each, in an
// item view keyed by owner and song id, so a retitled song keeps its row and a pool of hundreds
// draws only what is in sight. The same layout on the page and in the menu-bar window.
class MusicPanel : public QWidget {
    Q_OBJECT
public:
    explicit MusicPanel(MacModel& model, QWidget* parent = nullptr);

    static constexpr int kPlayButton = 0;

    // The pool's rows: each reads the title, ", From " and the owner's name.
    RowListView& songList() const { return *m_list; }

    // The symbol of play/pause: what a tap sends, "pause.circle.fill" while any phone it goes
    // to plays (or never said), else "play.circle.fill".
    static std::string playPauseSymbol(const MacModel& model);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct SongLine;
    class SongDelegate;

    QWidget* makeTransport();
    void refresh();

    MacModel& m_model; // not owned
    QPushButton* m_playPause = nullptr;
    Card* m_empty;
    Card* m_listCard;
    KeyedListModel<SongLine>* m_songs; // owned by this panel
    RowListView* m_list;
};

} // namespace quillon
