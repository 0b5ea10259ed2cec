/*
 * Lays out three buttons and turns each click into a one-word command, sent through the model to a
 * single host. The host and the play/pause word are read at the moment of the click, so setHost
 * and refresh take effect without new connections. The host is empty until setHost is called, so
 * that has to come before the first click.
 */
#include "ui/transport_buttons.h"

#include "models/mac_model.h"
#include "ui/button_face.h"
#include "ui/symbols.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPushButton>

#include <vector>

namespace quillon {
namespace {

LabelArt symbolArt(std::string symbol, qreal fontSize)
{
    LabelArt art;
    art.symbol = std::move(symbol);
    art.symbolBox = Symbols::box(fontSize);
    art.ink = &Theme::primaryText;
    return art;
}

} // namespace

TransportButtons::TransportButtons(MacModel& model, int spacing, qreal playFontSize, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    const qreal body = Theme::font(FontRole::body).pixelSize();
    auto* previous = makeButton({ LabelFace { symbolArt("backward.fill", body) } }, QString(), this);
    previous->setObjectName(QStringLiteral("previousButton"));
    previous->setAccessibleName(tr("Previous"));
    // No state is known yet, so this starts with the pause symbol, in line with the initial
    // "pause" command.
    m_playPause = makeButton({ LabelFace { symbolArt(playPauseSymbol(std::nullopt), playFontSize) } }, QString(), this);
    m_playPause->setObjectName(QStringLiteral("playPauseButton"));
    auto* next = makeButton({ LabelFace { symbolArt("forward.fill", body) } }, QString(), this);
    next->setObjectName(QStringLiteral("nextButton"));
    next->setAccessibleName(tr("Next"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(previous, 0, Qt::AlignVCenter);
    layout->addWidget(m_playPause, 0, Qt::AlignVCenter);
    layout->addWidget(next, 0, Qt::AlignVCenter);

    connect(previous, &QPushButton::clicked, this, [this] { send("prev"); });
    connect(m_playPause, &QPushButton::clicked, this, [this] { send(m_playPauseCommand); });
    connect(next, &QPushButton::clicked, this, [this] { send("next"); });
}

std::string TransportButtons::playPauseCommand(const std::optional<bool>& playing)
{
    // An empty optional compares unequal to false, so an unknown state gives "pause". Writing
    // !playing instead would test for emptiness: unknown would give "play", and a device known to
    // be paused would give "pause".
    return playing == false ? "play" : "pause";
}

std::string TransportButtons::playPauseSymbol(const std::optional<bool>& playing)
{
    return playing == false ? "play.circle.fill" : "pause.circle.fill";
}

void TransportButtons::refresh(const PhoneState& state)
{
    m_playPauseCommand = playPauseCommand(state.playing);
    // Starts from the art already on the button, so the symbol box for the play font size and the
    // ink survive; only the symbol changes.
    LabelArt art = lookOf<LabelFace>(*m_playPause).art;
    art.symbol = playPauseSymbol(state.playing);
    ButtonFace::set(*m_playPause, { LabelFace { art } });
    // Set along with the symbol, so a screen reader names the same action that a click sends.
    m_playPause->setAccessibleName(m_playPauseCommand == "play" ? tr("Play") : tr("Pause"));
}

void TransportButtons::send(const std::string& word)
{
    m_model.sendCommand(word, std::vector<std::string> { m_host });
}

} // namespace quillon
