#pragma once

#include "models/pool_song.h"
#include "ui/keyed_rows.h"

#include <QWidget>

class QVBoxLayout;

namespace quillon {

class Card;
class MacModel;
class PlainButton;

// Remote control of the phones' music and the song pool: previous, play/pause, next and the
// volume for the phones the model picks, then the pool's songs with a play button each, keyed by
// owner and song id so a retitled song keeps its row. The same layout on the page and in the
// menu-bar window.
class MusicPanel : public QWidget {
    Q_OBJECT
public:
    explicit MusicPanel(MacModel& model, QWidget* parent = nullptr);

    // The song rows in list order.
    std::vector<QWidget*> rows() const;
    // The symbol of play/pause: what a tap sends, "pause.circle.fill" while any phone it goes
    // to plays (or never said), else "play.circle.fill".
    static std::string playPauseSymbol(const MacModel& model);

protected:
    void showEvent(QShowEvent* event) override;

private:
    class SongRow;

    QWidget* makeTransport();
    void refresh();

    MacModel& m_model; // not owned
    PlainButton* m_playPause = nullptr;
    Card* m_empty;
    Card* m_list;
    QVBoxLayout* m_rowLayout;
    KeyedRows<SongRow> m_rows;
};

} // namespace quillon
