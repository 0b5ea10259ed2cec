#include "ui/transport_buttons.h"

#include "models/mac_model.h"
#include "ui/plain_button.h"
#include "ui/symbols.h"
#include "ui/theme.h"

#include <QHBoxLayout>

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
    auto* previous = new PlainButton(symbolArt("backward.fill", body), this);
    previous->setObjectName(QStringLiteral("previousButton"));
    previous->setAccessibleName(tr("Previous"));
    m_playPause = new PlainButton(symbolArt(playPauseSymbol(std::nullopt), playFontSize), this);
    m_playPause->setObjectName(QStringLiteral("playPauseButton"));
    auto* next = new PlainButton(symbolArt("forward.fill", body), this);
    next->setObjectName(QStringLiteral("nextButton"));
    next->setAccessibleName(tr("Next"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(previous, 0, Qt::AlignVCenter);
    layout->addWidget(m_playPause, 0, Qt::AlignVCenter);
    layout->addWidget(next, 0, Qt::AlignVCenter);

    connect(previous, &PlainButton::clicked, this, [this] { send("prev"); });
    connect(m_playPause, &PlainButton::clicked, this, [this] { send(m_playPauseCommand); });
    connect(next, &PlainButton::clicked, this, [this] { send("next"); });
}

std::string TransportButtons::playPauseCommand(const std::optional<bool>& playing)
{
    return playing == false ? "play" : "pause";
}

std::string TransportButtons::playPauseSymbol(const std::optional<bool>& playing)
{
    return playing == false ? "play.circle.fill" : "pause.circle.fill";
}

void TransportButtons::refresh(const PhoneState& state)
{
    m_playPauseCommand = playPauseCommand(state.playing);
    LabelArt art = m_playPause->art();
    art.symbol = playPauseSymbol(state.playing);
    m_playPause->setArt(art);
    m_playPause->setAccessibleName(m_playPauseCommand == "play" ? tr("Play") : tr("Pause"));
}

void TransportButtons::send(const std::string& word)
{
    m_model.sendCommand(word, std::vector<std::string> { m_host });
}

} // namespace quillon
