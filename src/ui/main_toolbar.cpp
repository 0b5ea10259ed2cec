/*
 * Turns clicks on three buttons into calls on the model and shows the model's state on them. The
 * click handlers never touch the buttons' look: the watch on the model calls refresh(), which
 * reads the state afresh. So a change made elsewhere, such as by a global shortcut, shows in the
 * same way as a click. The model is held by reference and must outlive the toolbar.
 */
#include "ui/main_toolbar.h"

#include "models/mac_model.h"
#include "ui/button_face.h"
#include "ui/model_watch.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace quillon {

MainToolbar::MainToolbar(MacModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_mute(makeThemedButton(ThemedFace::Style::borderless, ThemedFace::Size::toolbar, tr("Mute"), this))
    , m_stopAll(makeThemedButton(ThemedFace::Style::borderless, ThemedFace::Size::toolbar,
                                 tr("Stop all speakers"), this))
    , m_play(makeThemedButton(ThemedFace::Style::borderless, ThemedFace::Size::toolbar, QString(), this))
{
    m_mute->setObjectName(QStringLiteral("muteButton"));
    m_stopAll->setObjectName(QStringLiteral("stopAllButton"));
    m_play->setObjectName(QStringLiteral("playButton"));
    // The shortcuts named here are the model's global ones; the buttons set none.
    m_mute->setToolTip(tr("Mute the stream (Ctrl+Alt+Super+M)"));
    m_stopAll->setToolTip(tr("Stop all speakers (Ctrl+Alt+Super+S)"));
    // Set once here because it never changes; the symbols of the other two depend on the state and
    // are left to refresh().
    setSymbol(*m_stopAll, "speaker.slash.circle.fill");

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_mute);
    layout->addWidget(m_stopAll);
    layout->addWidget(m_play);

    connect(m_mute, &QPushButton::clicked, this, [this] { m_model.toggleMute(); });
    connect(m_stopAll, &QPushButton::clicked, this, [this] { m_model.stopAllSpeakers(); });
    connect(m_play, &QPushButton::clicked, this, [this] { m_model.toggleStreaming(); });

    new ModelWatch({ &m_model }, [this] { refresh(); }, this);
    // Gives the play button its first text and the buttons their first state, without waiting for
    // a change in the model.
    refresh();
}

void MainToolbar::refresh()
{
    const bool streaming = m_model.isStreaming();
    setSymbol(*m_mute, m_model.muted() ? "speaker.slash.fill" : "speaker.wave.2.fill");
    // Muting only means something while sound goes out; the flag itself outlives the stream.
    m_mute->setEnabled(streaming);

    m_play->setText(streaming ? tr("Stop") : tr("Play desktop sound"));
    // Follows the text at each refresh, so that a screen reader does not keep announcing the
    // previous action.
    m_play->setAccessibleName(m_play->text());
    setSymbol(*m_play, streaming ? "stop.circle.fill" : "play.circle.fill");
    // Streaming can always be stopped, even when every phone has gone.
    m_play->setEnabled(streaming || !m_model.discovery().devices().empty());
}

} // namespace quillon
