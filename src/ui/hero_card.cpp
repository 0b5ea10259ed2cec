/*
 * Keeps a card in step with the model: each change of the model runs refresh(), which sets the
 * icon, texts, play button, meter and controls from the current state, while level changes go
 * straight to the meter. Clicks only call the model, and the card changes when the model reports
 * back. m_mix, from 0 when idle to 1 when streaming, drives both the background and the shadow;
 * the animation moves it through setMix(). The row with mute and talk exists only while streaming.
 */
#include "ui/hero_card.h"

#include "models/mac_model.h"
#include "ui/button_face.h"
#include "ui/cast_shadow.h"
#include "ui/hold_to_talk.h"
#include "ui/level_bars.h"
#include "ui/model_watch.h"
#include "ui/pulsing_symbol.h"
#include "ui/reveal_slot.h"
#include "ui/symbols.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {
namespace {

QColor white(double opacity)
{
    return Theme::withOpacity(Qt::white, opacity);
}

// Keeps the direction of `from` and mixes only the first and last colours of each gradient; stops
// between them are dropped.
QLinearGradient blend(const QLinearGradient& from, const QLinearGradient& to, double mix)
{
    QLinearGradient gradient = from;
    gradient.setStops({ { 0, Theme::blend(from.stops().front().second, to.stops().front().second, mix) },
                        { 1, Theme::blend(from.stops().back().second, to.stops().back().second, mix) } });
    return gradient;
}

QColor playInk()
{
    return QColor::fromRgbF(0.1f, 0.35f, 0.85f);
}

// The text style of the controls row.
LabelArt controlArt(std::string symbol, const QString& text)
{
    LabelArt art;
    art.symbol = std::move(symbol);
    art.text = text;
    art.font = Theme::font(FontRole::callout, QFont::Medium);
    art.ink = [] { return QColor(Qt::white); };
    return art;
}

} // namespace

HeroCard::HeroCard(MacModel& model, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_compact(compact)
    , m_layout(new QVBoxLayout(this))
    , m_icon(new PulsingSymbol("laptopcomputer.and.iphone", compact ? 40 : 54, Symbols::box(compact ? 18 : 24),
                               [] { return white(0.18); }, [] { return QColor(Qt::white); }, this))
    , m_title(new ThemedLabel(compact ? FontRole::headline : FontRole::title2, QFont::Bold,
                              [] { return QColor(Qt::white); }, this))
    , m_subtitle(new ThemedLabel(compact ? FontRole::caption : FontRole::callout, QFont::Normal,
                                 [] { return white(0.85); }, this))
    , m_play(makeButton({ LabelFace {} }, QString(), this))
    , m_meterFrame(new QWidget(this))
    , m_meter(new LevelBars(compact ? 22 : 40, this))
{
    // The shadow reads the mix through this function, so it has to be told of each change, which
    // setMix() does.
    m_shadow = new CastShadow(*this, compact ? kCompactRadius : kRadius, [this] { return m_mix; });
    setObjectName(QStringLiteral("heroCard"));
    m_icon->setObjectName(QStringLiteral("heroIcon"));
    m_icon->setPulsing(false);
    m_title->setObjectName(QStringLiteral("heroTitle"));
    m_subtitle->setObjectName(QStringLiteral("heroSubtitle"));
    // Both wrap beside the play button rather than push it out of the card.
    m_title->setWrapped(2);
    m_subtitle->setWrapped(2);
    m_play->setObjectName(QStringLiteral("heroPlayButton"));
    m_meter->setObjectName(QStringLiteral("heroMeter"));
    m_meterFrame->setObjectName(QStringLiteral("heroMeterFrame"));

    const int padding = compact ? 14 : 20;
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_layout->setSpacing(compact ? 10 : 16);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(m_icon, 0, Qt::AlignVCenter);
    // The texts take the room up to the spacer's minimum of 8; they are drawn from the leading
    // edge, so the room they do not fill reads as the spacer.
    header->addLayout(texts, 1);
    header->addSpacing(8);
    header->addWidget(m_play, 0, Qt::AlignVCenter);
    m_layout->addLayout(header);

    // The meter's row is 44 points high (28 compact), and the bars stand centred on it without
    // being cut: the meter lies over the row rather than in it.
    m_meterFrame->setFixedHeight(compact ? 28 : 44);
    m_meterFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The meter is in no layout, so it follows the frame by watching the frame's moves and
    // resizes.
    m_meterFrame->installEventFilter(this);
    m_layout->addWidget(m_meterFrame);
    // The meter covers the row, and presses on it should reach what lies beneath.
    m_meter->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_animation.setDuration(500); // close to a critically damped spring of half a second
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setMix(value.toDouble()); });

    connect(m_play, &QPushButton::clicked, this, [this] { m_model.toggleStreaming(); });
    // The shadow's green follows the appearance.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] { setMix(m_mix); });

    new ModelWatch({ &m_model }, [this] { refresh(); }, this);
    // The level alone moves only the meter.
    new ModelWatch({ &m_model.levelChanges() }, [this] { m_meter->setLevel(m_model.level()); }, this);
    // Set before refresh(), which then sees no change and starts no animation: a card built during
    // streaming shows its final colours at once.
    m_streaming = m_model.isStreaming();
    setMix(m_streaming ? 1 : 0);
    refresh();
}

// The order of the checks matters: talking is told before plain streaming, and having found no
// phone before having ticked none. The count is of ticked phones, so 1 gives "1 phone ready" and 2
// gives "2 phones ready".
QString HeroCard::subtitle(const MacModel& model)
{
    const auto ticked = static_cast<qsizetype>(model.selectedDevices().size());
    const QString phones = QString::number(ticked) + tr(" phone") + (ticked == 1 ? QString() : tr("s"));
    if (model.isStreaming() && model.talking())
        return tr("Your voice is going to the phones");
    if (model.isStreaming())
        return tr("Your desktop's sound is playing on ") + phones;
    if (model.discovery().devices().empty())
        return tr("Waiting for a phone on your Wi-Fi");
    if (ticked == 0)
        return tr("Pick the phones below, then start");
    return phones + tr(" ready");
}

QWidget* HeroCard::controls() const
{
    // Null while nothing streams, and the row is a new widget after each start, so callers should
    // not keep the pointer.
    return m_controls ? m_controls->row() : nullptr;
}

void HeroCard::refresh()
{
    const bool streaming = m_model.isStreaming();
    // Only a real switch starts the animation; other changes of the model, such as muting, let a
    // running one go on.
    if (streaming != m_streaming) {
        m_streaming = streaming;
        m_animation.stop();
        // Starts from the mix shown now, so a switch in mid-turn does not jump: stopping at 0.6
        // runs from 0.6 to 0, again over the full duration.
        m_animation.setStartValue(m_mix);
        m_animation.setEndValue(streaming ? 1.0 : 0.0);
        m_animation.start();
    }

    // Talking changes the icon only while streaming; otherwise the idle symbol wins.
    m_icon->setSymbol(!streaming ? "laptopcomputer.and.iphone" : m_model.talking() ? "mic.fill" : "waveform");
    m_icon->setPulsing(streaming);
    m_title->setText(streaming ? tr("Playing on phones") : tr("Desktop sound on your phones"));
    m_subtitle->setText(subtitle(m_model));

    LabelArt play;
    play.symbol = streaming ? "stop.fill" : "play.fill";
    play.text = streaming ? tr("Stop") : tr("Play desktop sound");
    play.font = Theme::font(m_compact ? FontRole::callout : FontRole::body, QFont::DemiBold);
    play.padding = m_compact ? QMargins(12, 7, 12, 7) : QMargins(18, 10, 18, 10);
    play.ink = streaming ? &Theme::red : &playInk;
    play.capsule = [] { return QColor(Qt::white); };
    ButtonFace::set(*m_play, { LabelFace { play } });
    // Stop stays possible after every phone has gone; Play waits for one to be found.
    m_play->setEnabled(streaming || !m_model.discovery().devices().empty());

    m_meter->setLevel(m_model.level());
    m_meter->setActive(streaming);
    m_meter->setOpacity(streaming ? 1.0 : 0.6);

    refreshControls();
}

// Builds the row at the first refresh of a stream, updates it at the later ones and lets it go
// when the stream ends. Both buttons are children of the row, so the three pointers are set and
// cleared together.
void HeroCard::refreshControls()
{
    const bool streaming = m_model.isStreaming();
    if (!streaming) {
        if (m_controls) {
            // Disabling the row on its way out ends a hold that is still pressed.
            m_controls->leave();
            // Cleared at once, so that a later refresh does not touch a row on its way out and a
            // new start builds a fresh one.
            m_controls = nullptr;
            m_mute = nullptr;
            m_talk = nullptr;
        }
        return;
    }
    if (!m_controls) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("heroControls"));
        // Both buttons start with empty faces, which the code below fills in the same call.
        m_mute = makeButton({ LabelFace {} }, QString(), row);
        m_mute->setObjectName(QStringLiteral("heroMuteButton"));
        m_talk = new HoldToTalk(m_model, LabelArt {}, row);
        m_talk->setObjectName(QStringLiteral("holdToTalk"));
        m_talk->setToolTip(tr("Or hold Ctrl+Alt+Super+T"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(14);
        layout->addWidget(m_mute, 0, Qt::AlignVCenter);
        layout->addWidget(m_talk, 0, Qt::AlignVCenter);
        layout->addStretch(1);
        connect(m_mute, &QPushButton::clicked, this, [this] { m_model.toggleMute(); });
        // isVisible() is false while the constructor runs, so a card built during streaming passes
        // false here, and one already on screen passes true.
        m_controls = new RevealSlot(row, isVisible(), this);
        m_layout->addWidget(m_controls);
    }

    const bool muted = m_model.muted();
    // The symbol shows the present state and the text names what a click does: when muted, a
    // crossed-out speaker beside "Unmute".
    LabelArt mute = controlArt(muted ? "speaker.slash.fill" : "speaker.wave.2.fill", muted ? tr("Unmute") : tr("Mute"));
    ButtonFace::set(*m_mute, { LabelFace { std::move(mute) } });
    const bool talking = m_model.talking();
    LabelArt talk = controlArt(talking ? "mic.fill" : "mic", talking ? tr("Talking…") : tr("Hold to talk"));
    talk.padding = QMargins(10, 5, 10, 5);
    // Captures the value, not a reference, so that the function can still be called after this
    // method has returned.
    talk.capsule = [talking] { return white(talking ? 0.35 : 0.18); };
    m_talk->setArt(talk);
    // Hiding it ends a hold that is still pressed.
    m_talk->setVisible(m_model.micEnabled());
}

void HeroCard::setMix(double mix)
{
    // Stored first, because the shadow reads it back during its refresh. The same value may be
    // passed again to redraw both in new theme colours.
    m_mix = mix;
    // The shadow is made in the constructor's body, not in its initialiser list, hence the check.
    if (m_shadow)
        m_shadow->refresh();
    update();
}

void HeroCard::placeMeter()
{
    const QRect frame = m_meterFrame->geometry();
    const int height = m_meter->height();
    // Frame and meter share this card as parent, so the frame's geometry serves as it is. A meter
    // higher than the row sticks out equally above and below: 60 in a row of 44 starts 8 higher.
    m_meter->setGeometry(frame.x(), frame.y() + (frame.height() - height) / 2, frame.width(), height);
    m_meter->raise();
}

bool HeroCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_meterFrame && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeMeter();
    // The event is only observed, and the frame still gets it.
    return QWidget::eventFilter(watched, event);
}

void HeroCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = m_compact ? kCompactRadius : kRadius;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    // Only the rounded shape is filled, so the corners outside it show what the parent has drawn
    // there.
    painter.fillPath(path, blend(Theme::blueVioletGradient(), Theme::greenBlueGradient(), m_mix));
}

} // namespace quillon
