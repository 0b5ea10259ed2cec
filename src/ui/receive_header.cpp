/*
 * Builds the header card, keeps its texts, pills and meter in step with two models, and paints its
 * background as a blend of an idle and a receiving gradient. Clicks and holds change the models,
 * and the models' watches bring the result back through refresh, or showLevels for level changes.
 * refresh also starts the spring when receiving begins or ends; the spring's values go to setMix,
 * which repaints and updates the shadow. The detail line is composed in showLevels and shortened
 * by fitDetail, again whenever its label is resized.
 */
#include "ui/receive_header.h"

#include "models/mac_model.h"
#include "models/receiver_model.h"
#include "ui/button_face.h"
#include "ui/cast_shadow.h"
#include "ui/hold_gesture.h"
#include "ui/level_bars.h"
#include "ui/model_watch.h"
#include "ui/symbol_disc.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillon {
namespace {

QColor white(double opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// A critically damped spring that settles in half a second: the header's turn between idle and
// receiving. Over 0.75 s it is within a thousandth of its end.
constexpr int kSpringMs = 750;

qreal spring(qreal progress)
{
    const double omega = 2 * std::numbers::pi / 0.5;
    const double t = progress * kSpringMs / 1000.0;
    // At half the progress, 0.375 s, the curve is already at about 0.95. The explicit 1 at the end
    // closes the last gap, so the blend lands exactly on its end value.
    return progress >= 1 ? 1 : 1 - (1 + omega * t) * std::exp(-omega * t);
}

QPushButton* capsule(CapsuleFace face, QWidget* parent)
{
    return makeButton({ std::move(face) }, QString(), parent);
}

// The fill given here is the unlit one; refresh replaces it to light the pill up.
QPushButton* pill(QWidget* parent)
{
    const auto ink = [] { return QColor(Qt::white); };
    return capsule({ FontRole::callout, QFont::Medium, ink, [] { return white(0.18); }, 12, 6, {}, false }, parent);
}

void setLabel(QPushButton& button, const QString& text, const std::string& symbol)
{
    button.setText(text);
    button.setAccessibleName(text);
    setSymbol(button, symbol);
}

// The flag is captured by value, so the returned function keeps answering for the state it was
// made with. A change of state needs a new function, which refresh installs.
std::function<QColor()> pillFill(bool on)
{
    return [on] { return white(on ? 0.38 : 0.18); };
}

QString talkerNames(const std::vector<std::string>& talkers)
{
    QStringList names;
    for (const auto& name : talkers)
        names << QString::fromStdString(name);
    return names.join(QStringLiteral(", "));
}

} // namespace

ReceiveHeader::ReceiveHeader(MacModel& model, ReceiverModel& rx, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_rx(rx)
    , m_icon(new SymbolDisc(54, [] { return white(0.18); }, 24, this))
    , m_title(new ThemedLabel(FontRole::title2, QFont::Bold, [] { return QColor(Qt::white); }, this))
    , m_detail(new ThemedLabel(FontRole::callout, QFont::Normal, [] { return white(0.88); }, this))
    , m_stopAll(capsule(
          { FontRole::body, QFont::DemiBold, &Theme::red, [] { return QColor(Qt::white); }, 16, 9, {}, false }, this))
    , m_meter(new LevelBars(40, this))
    , m_mute(pill(this))
    , m_record(pill(this))
    , m_talk(pill(this))
    , m_shadow(new CastShadow(*this, kCornerRadius, [this] { return m_mix; }))
{
    setObjectName(QStringLiteral("receiveHeader"));
    m_icon->setObjectName(QStringLiteral("headerIcon"));
    m_title->setObjectName(QStringLiteral("headerTitle"));
    m_detail->setObjectName(QStringLiteral("headerDetail"));
    m_stopAll->setObjectName(QStringLiteral("stopAllButton"));
    m_meter->setObjectName(QStringLiteral("headerMeter"));
    m_mute->setObjectName(QStringLiteral("mutePill"));
    m_record->setObjectName(QStringLiteral("recordPill"));
    m_talk->setObjectName(QStringLiteral("talkPill"));
    setLabel(*m_stopAll, tr("Stop all"), "stop.fill");
    m_talk->setToolTip(tr("Your voice goes to the phones playing here (Ctrl+Alt+Super+T)"));

    // At most two lines, from the top; the talkers' names shortened with "…" beyond.
    m_title->setWrapped(2);
    m_detail->setWrapped(2);
    m_detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label's width changes with the layout, without any model change; the filter catches that
    // and fits the text again.
    m_detail->installEventFilter(this);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    auto* status = new QHBoxLayout;
    status->setSpacing(14);
    status->addWidget(m_icon, 0, Qt::AlignVCenter);
    status->addLayout(texts, 1);
    status->addSpacing(8); // the least room before "Stop all"
    status->addWidget(m_stopAll, 0, Qt::AlignVCenter);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addWidget(m_mute);
    actions->addWidget(m_record);
    actions->addWidget(m_talk);
    actions->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);
    // The meter's widget overhangs its 44-point row above and below; the spacing takes it back.
    layout->addLayout(status);
    layout->addSpacing(14 - LevelBars::kOverhang);
    layout->addWidget(m_meter);
    layout->addSpacing(14 - LevelBars::kOverhang);
    layout->addLayout(actions);

    m_spring.setDuration(kSpringMs);
    QEasingCurve curve;
    // The easing curve takes a plain function, which cannot carry the duration. spring therefore
    // reads kSpringMs itself, and the animation must run for that same time.
    curve.setCustomType(&spring);
    m_spring.setEasingCurve(curve);
    connect(&m_spring, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setMix(value.toDouble()); });

    connect(m_stopAll, &QPushButton::clicked, this, [this] { m_rx.stopAll(); });
    // The state is read at the click, so the button flips whatever the model holds at that moment.
    connect(m_mute, &QPushButton::clicked, this, [this] { m_rx.setReceiveMuted(!m_rx.receiveMuted()); });
    connect(m_record, &QPushButton::clicked, this, [this] { m_rx.toggleRecordAll(); });
    // Not a button: talking starts as the mouse button goes down. A press the model refuses is
    // tried again at every movement; the end of the hold, however it ends, lets go.
    auto* hold = new HoldGesture(m_talk);
    connect(hold, &HoldGesture::held, this, [&model] {
        if (!model.talking())
            model.setTalking(true);
    });
    // Holds only the model: the hold may end as the header is being destroyed.
    connect(hold, &HoldGesture::ended, this, [&model] { model.setTalking(false); });

    // The first look is simply there; only later turns animate.
    m_receiving = !m_rx.active().empty() && m_rx.soundServerReachable();
    // Comes before the first refresh, which then finds m_receiving unchanged and starts no
    // animation.
    setMix(m_receiving ? 1 : 0);
    new ModelWatch({ &m_model, &m_rx }, [this] { refresh(); }, this);
    // Level changes have their own watch, so they update the detail line and the meter without
    // rebuilding the pills.
    new ModelWatch({ &m_rx.levelChanges() }, [this] { showLevels(); }, this);
    refresh();
}

// Idle comes first, then talkers, then the count: Ana and Ben give "Ana, Ben is talking", and two
// silent phones "2 phones connected". fitDetail relies on the names standing at the very start of
// the text.
QString ReceiveHeader::detailText(bool receiving, const std::vector<std::string>& talkers, size_t phones)
{
    if (!receiving)
        return tr("Phones on your Wi-Fi can now use this desktop as a speaker.");
    if (!talkers.empty()) {
        // The same words for one name or several.
        return talkerNames(talkers) + tr(" is talking");
    }
    return phones == 1 ? tr("%1 phone connected").arg(phones) : tr("%1 phones connected").arg(phones);
}

QString ReceiveHeader::noServerText()
{
    return tr("Phones can't be heard on this desktop. Start PipeWire or PulseAudio: systemctl --user start pipewire "
              "pipewire-pulse");
}

void ReceiveHeader::refresh()
{
    const auto& active = m_rx.active();
    // Phones admitted while the sound server is away are not heard: the header looks idle and
    // says why, with "Stop all" still there for them.
    const bool server = m_rx.soundServerReachable();
    const bool admitted = !active.empty();
    const bool receiving = admitted && server;
    const bool anyRecording
        = std::any_of(active.begin(), active.end(), [](const ActivePhone& phone) { return phone.recording; });

    // Only a real change starts the spring; otherwise each refresh during the turn would begin it
    // again. It starts from the present blend, so a change back at 0.6 runs from 0.6 to 0 without
    // a jump.
    if (receiving != m_receiving) {
        m_receiving = receiving;
        m_spring.stop();
        m_spring.setStartValue(m_mix);
        m_spring.setEndValue(receiving ? 1.0 : 0.0);
        m_spring.start();
    }

    m_icon->setSymbol(receiving ? "speaker.wave.3.fill" : server ? "laptopcomputer" : "speaker.slash.fill",
                      [] { return QColor(Qt::white); });
    m_icon->setLayered(receiving);
    m_title->setText(!server ? tr("The sound server is not running")
                     : receiving ? tr("Playing on this desktop")
                                 : tr("This desktop is ready"));
    // Reads m_receiving, so it has to follow the update above.
    showLevels();
    m_stopAll->setVisible(admitted);

    m_meter->setActive(receiving);
    m_meter->setOpacity(receiving ? 1.0 : 0.5);

    const bool muted = m_rx.receiveMuted();
    setLabel(*m_mute, muted ? tr("Unmute") : tr("Mute"), muted ? "speaker.slash.fill" : "speaker.wave.2.fill");
    ButtonFace::edit<CapsuleFace>(*m_mute, [&](CapsuleFace& face) { face.fill = pillFill(muted); });
    setLabel(*m_record, anyRecording ? tr("Stop recording") : tr("Record"), "record.circle");
    ButtonFace::edit<CapsuleFace>(*m_record, [&](CapsuleFace& face) {
        face.fill = pillFill(anyRecording);
        // Dimming changes the look only; nothing here disables the button.
        face.dimmed = !receiving;
    });
    const bool talking = m_model.talking();
    setLabel(*m_talk, talking ? tr("Talking…") : tr("Hold to talk back"), talking ? "mic.fill" : "mic");
    ButtonFace::edit<CapsuleFace>(*m_talk, [&](CapsuleFace& face) {
        face.fill = pillFill(talking);
        // Talking back needs both a phone being heard and an enabled microphone to look available.
        face.dimmed = !(receiving && m_model.micEnabled());
    });
}

// Uses m_receiving as refresh last left it and does not work it out again.
void ReceiveHeader::showLevels()
{
    const bool server = m_rx.soundServerReachable();
    m_detailText = server ? detailText(m_receiving, m_rx.talkers(), m_rx.active().size()) : noServerText();
    // Kept apart from the full text so that fitDetail knows which part may be shortened; empty
    // means that nothing is cut.
    m_talkers = m_receiving ? talkerNames(m_rx.talkers()) : QString();
    fitDetail();
    m_meter->setLevel(m_rx.level());
}

void ReceiveHeader::fitDetail()
{
    const int width = m_detail->contentsRect().width();
    // Fitting lays the text out again and again: only for a new text or width, not for each
    // refresh of the levels.
    if (m_detailText == m_fittedText && width == m_fittedWidth && m_detail->font() == m_fittedFont)
        return;
    // Remembered before the label's text is set, so a resize which that causes at the same width
    // returns at the check above.
    m_fittedText = m_detailText;
    m_fittedWidth = width;
    m_fittedFont = m_detail->font();
    QString shown = m_detailText;
    if (!m_talkers.isEmpty() && width > 0) {
        const QFont font = m_detail->font();
        const QFontMetrics metrics(font);
        // What follows the names, here " is talking", is kept whole; only the names lose
        // characters.
        const QString talking = m_detailText.mid(m_talkers.size());
        // Two lines can hold at most twice the width, so the names start with that much room and
        // lose one average character per round until the whole text fits. At a width of 200 and an
        // average of 8 the tries are 400, 392, 384 and so on. The first test is on the uncut text,
        // which stays as it is if it fits.
        for (int names = 2 * width; names > 0 && ThemedLabel::wrap(shown, font, width, 0).size() > 2;
             names -= metrics.averageCharWidth())
            shown = metrics.elidedText(m_talkers, Qt::ElideRight, names) + talking;
    }
    if (shown != m_detail->text())
        m_detail->setText(shown);
}

bool ReceiveHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_detail && event->type() == QEvent::Resize)
        fitDetail();
    // The resize is only observed; the label still receives it.
    return QWidget::eventFilter(watched, event);
}

void ReceiveHeader::setMix(double mix)
{
    // Set before the shadow is refreshed, because the shadow reads the blend through a function
    // that returns m_mix.
    m_mix = mix;
    update();
    if (m_shadow)
        m_shadow->refresh();
}

void ReceiveHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    // The idle gradient stays fully opaque under the receiving one, which is laid over it at the
    // blend's opacity, so the card never turns see-through halfway. At either end only one of the
    // two is painted.
    if (m_mix < 1)
        painter.fillPath(path, Theme::blueVioletGradient());
    if (m_mix > 0) {
        painter.setOpacity(m_mix);
        painter.fillPath(path, Theme::greenBlueGradient());
    }
}

} // namespace quillon
