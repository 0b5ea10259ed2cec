/*
 * Lets the user edit the voice settings of the receiver model and shows what the model holds.
 * Control handlers write to the model only: look, equalizer, presets and boost go through
 * applyVoice as a whole VoiceSettings, the gate through two setters of its own. A ModelWatch on
 * the same model calls refresh, which copies the model's values into the tiles, sliders and texts.
 * The looks sit in a grid that works out its own columns and height from the width it is given.
 */
#include "ui/voice_card.h"

#include "models/receiver_model.h"
#include "ui/button_face.h"
#include "ui/divider.h"
#include "ui/icon_label.h"
#include "ui/marked_button.h"
#include "ui/model_watch.h"
#include "ui/switch_row.h"
#include "ui/symbols.h"
#include "ui/theme.h"
#include "ui/themed_label.h"
#include "ui/themed_slider.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace quillon {
namespace {

// Ends of the sliders, in dB. The equalizer's end comes from VoiceSettings, so the sliders follow
// when that limit changes.
constexpr double kBandLimitDb = VoiceSettings::kBandLimitDb;
constexpr double kBoostMinimumDb = -12;
constexpr double kBoostMaximumDb = 18;
constexpr double kGateMinimumDb = -70;
constexpr double kGateMaximumDb = -20;

// The size is passed along because a string_view need not end in a zero byte.
QString rawText(VoiceLook look)
{
    const std::string_view raw = look.rawValue();
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

// One look: its symbol over its name on a rounded tile, marked while it is the look in use.
// The mark follows the model alone.
class LookTile : public MarkedButton {
public:
    LookTile(VoiceLook look, QWidget* parent)
        : MarkedButton(parent)
        , m_look(look)
    {
        // The text is never drawn by the base class here: paintEvent replaces its painting and
        // draws text() under the symbol.
        setText(rawText(look));
        setAccessibleName(text());
        // Tab reaches the tile, but a click does not move the keyboard focus to it.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // Adds up the same parts that paintEvent stacks from the top. With a symbol of 20 and a
        // text line of 15 the height is 10 + 20 + 5 + 15 + 10 = 60. A change to the drawing order
        // or gaps has to be made in both places.
        return { kMinimumWidth, kPadding + symbolSize() + kSpacing + QFontMetrics(textFont()).height() + kPadding };
    }

    static constexpr int kMinimumWidth = 100;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool marked = isChecked();
        QColor fill = marked ? Theme::accent() : Theme::primaryText();
        // A pressed tile gets 0.06 more opacity in either state: 0.28 when marked, 0.12 when not.
        fill.setAlphaF(marked ? 0.22f : 0.06f);
        if (isDown())
            fill.setAlphaF(fill.alphaF() + 0.06f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, fill);
        if (marked) {
            // A 1.5-point line inside the edge.
            painter.setPen(QPen(Theme::accent(), 1.5));
            // The pen is centred on its path, so insetting by half its width, 0.75, keeps the
            // whole line inside the tile. The radius shrinks by the same amount, 10 to 9.25, to
            // stay parallel to the filled corner.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 9.25, 9.25);
        }

        const int symbol = symbolSize();
        Symbols::draw(painter, QRectF((width() - symbol) / 2.0, kPadding, symbol, symbol), VoiceCard::symbolOf(m_look),
                      Theme::primaryText());
        painter.setFont(textFont());
        painter.setPen(Theme::primaryText());
        painter.drawText(QRectF(0, kPadding + symbol + kSpacing, width(), QFontMetrics(textFont()).height()),
                         Qt::AlignCenter, text());
    }

private:
    static QFont textFont() { return Theme::font(FontRole::caption, QFont::Medium); }
    static int symbolSize() { return QFontMetrics(Theme::font(FontRole::title3)).height(); }

    static constexpr int kPadding = 10;
    static constexpr int kSpacing = 5;

    VoiceLook m_look;
};

// The tiles in as many columns as fit, each at least 100 points wide, 8 points apart.
class LookGrid : public QWidget {
public:
    explicit LookGrid(QWidget* parent)
        : QWidget(parent)
    {
        // Tells layouts that the height depends on the width, in agreement with hasHeightForWidth
        // below.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Makes the grid the tile's parent and so its owner. Nothing is placed here: tiles get their
    // geometry in resizeEvent, so they are added before the grid gets its size.
    void add(QWidget* tile)
    {
        tile->setParent(this);
        m_tiles.push_back(tile);
    }

    // n tiles need n * 100 + (n - 1) * 8 points, which gives n = (width + 8) / 108 rounded down. A
    // width of 424 holds 4 columns, 423 only 3. At least one column is returned even below 100
    // points, since callers divide by the result.
    static int columns(int width) { return std::max(1, (width + kGap) / (LookTile::kMinimumWidth + kGap)); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int perRow = columns(width);
        // Division rounded up: 7 tiles at 4 per row give (7 + 3) / 4 = 2 rows, so two tile heights
        // and one gap. Without tiles there are 0 rows, and the max keeps the gap count from going
        // negative.
        const int rows = (static_cast<int>(m_tiles.size()) + perRow - 1) / perRow;
        return rows * tileHeight() + std::max(0, rows - 1) * kGap;
    }
    QSize sizeHint() const override
    {
        // Asks for four columns: 4 * 100 + 3 * 8 = 424 points.
        const int width = 4 * LookTile::kMinimumWidth + 3 * kGap;
        return { width, heightForWidth(width) };
    }
    // The height follows the width through heightForWidth; a minimum of every tile in one
    // column would hold the whole page that high.
    QSize minimumSizeHint() const override { return { LookTile::kMinimumWidth, tileHeight() }; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int perRow = columns(width());
        // The width left after the gaps is shared out evenly and may be fractional. Both edges of
        // a tile are rounded from their exact positions instead of adding up rounded widths, so
        // errors do not build up along the row. At 430 points the 4 tiles are 101.5 wide: the
        // first spans 0 to 102, the second 110 to 211, and the last ends exactly at 430.
        const double tileWidth = (width() - (perRow - 1) * kGap) / double(perRow);
        for (size_t i = 0; i < m_tiles.size(); ++i) {
            const int row = static_cast<int>(i) / perRow;
            const int column = static_cast<int>(i) % perRow;
            const int left = static_cast<int>(std::lround(column * (tileWidth + kGap)));
            const int right = static_cast<int>(std::lround(column * (tileWidth + kGap) + tileWidth));
            m_tiles[i]->setGeometry(left, row * (tileHeight() + kGap), right - left, tileHeight());
        }
    }

private:
    // The first tile sets the height for the whole grid, which relies on all tiles having the same
    // height hint.
    int tileHeight() const { return m_tiles.empty() ? 0 : m_tiles.front()->sizeHint().height(); }

    static constexpr int kGap = 8;
    std::vector<QWidget*> m_tiles;
};

// The label has no parent yet; the caller puts it into a layout, which gives it one. Labels made
// without text are filled by refresh.
ThemedLabel* secondary(FontRole role, const QString& text = QString())
{
    auto* label = new ThemedLabel(role, QFont::Normal, ThemedLabel::Tone::secondary);
    label->setText(text);
    return label;
}

} // namespace

// The controls start without a parent and are adopted by the layouts on content() and on
// m_threshold. All of them must exist before the refresh at the end, which dereferences every
// stored pointer.
VoiceCard::VoiceCard(ReceiverModel& rx, QWidget* parent)
    : Card(16, parent)
    , m_rx(rx)
    , m_boostText(secondary(FontRole::callout))
    , m_boost(new ThemedSlider(kBoostMinimumDb, kBoostMaximumDb, 1))
    , m_gate(new SwitchRow(tr("Noise gate"), tr("Silences background hiss when nobody is talking.")))
    , m_threshold(new QWidget)
    , m_thresholdText(secondary(FontRole::caption))
    , m_thresholdSlider(new ThemedSlider(kGateMinimumDb, kGateMaximumDb, 0))
{
    setObjectName(QStringLiteral("voiceCard"));

    auto* grid = new LookGrid(nullptr);
    grid->setObjectName(QStringLiteral("lookGrid"));
    for (VoiceLook look : VoiceLook::allCases()) {
        auto* tile = new LookTile(look, nullptr);
        tile->setObjectName(QStringLiteral("look:") + rawText(look));
        grid->add(tile);
        // The look's numeric value is its slot, and tile() reads it back the same way. The values
        // therefore have to stay within the seven slots of m_tiles.
        m_tiles[static_cast<size_t>(look)] = tile;
        connect(tile, &QAbstractButton::clicked, this, [this, look] {
            // Starting from the model's current voice keeps the equalizer and the boost, so a
            // click changes the look alone.
            VoiceSettings voice = m_rx.voice();
            voice.look = look;
            m_rx.applyVoice(voice);
        });
    }

    auto* equalizer = new ThemedLabel(FontRole::callout, QFont::Medium, ThemedLabel::Tone::primary);
    equalizer->setText(tr("Equalizer"));
    auto* bands = new QHBoxLayout;
    bands->setSpacing(0);
    for (size_t i = 0; i < kBandNames.size(); ++i) {
        // Object names use the untranslated name and stay the same in every language; only the
        // visible and accessible names go through tr.
        const QString name = QString::fromUtf8(kBandNames[i].data(), static_cast<qsizetype>(kBandNames[i].size()));
        m_bandTexts[i] = secondary(FontRole::caption2);
        m_bandTexts[i]->setObjectName(QStringLiteral("bandText:") + name);
        m_bands[i] = new ThemedSlider(-kBandLimitDb, kBandLimitDb, 0);
        m_bands[i]->setObjectName(QStringLiteral("band:") + name);
        // tr needs a zero-terminated string. data() provides one because each view in kBandNames
        // covers a whole string literal.
        m_bands[i]->setAccessibleName(tr(kBandNames[i].data()));
        auto* column = new QVBoxLayout;
        column->setContentsMargins(6, 0, 6, 0);
        column->setSpacing(6);
        column->addWidget(m_bandTexts[i], 0, Qt::AlignHCenter);
        column->addWidget(m_bands[i]);
        column->addWidget(secondary(FontRole::caption2, tr(kBandNames[i].data())), 0, Qt::AlignHCenter);
        bands->addLayout(column, 1);
        // The slider's index is also the index in voice.eq, so kBandNames, m_bands and the gains
        // must keep the same order.
        connect(m_bands[i], &ThemedSlider::moved, this, [this, i](double db) {
            VoiceSettings voice = m_rx.voice();
            voice.eq[i] = static_cast<float>(db);
            m_rx.applyVoice(voice);
        });
    }

    auto* presetRow = new QHBoxLayout;
    for (const Preset& preset : presets()) {
        auto* button = makeThemedButton(ThemedFace::Style::bordered, ThemedFace::Size::small, tr(preset.title));
        button->setObjectName(QStringLiteral("preset:") + QString::fromUtf8(preset.title));
        presetRow->addWidget(button);
        // The handler holds its own copy of the gains and replaces all five bands at once. The
        // look and the boost stay as they are, and no preset is remembered as chosen.
        connect(button, &QPushButton::clicked, this, [this, gains = preset.gains] {
            VoiceSettings voice = m_rx.voice();
            voice.eq = gains;
            m_rx.applyVoice(voice);
        });
    }
    presetRow->addStretch(1);

    auto* boostTitle = new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::primary);
    boostTitle->setText(tr("Volume boost"));
    auto* boostHeading = new QHBoxLayout;
    boostHeading->addWidget(boostTitle);
    boostHeading->addStretch(1);
    boostHeading->addWidget(m_boostText);
    m_boostText->setObjectName(QStringLiteral("boostText"));
    m_boost->setObjectName(QStringLiteral("boostSlider"));
    m_boost->setAccessibleName(tr("Volume boost"));

    m_gate->setObjectName(QStringLiteral("gateRow"));
    m_threshold->setObjectName(QStringLiteral("thresholdRow"));
    m_thresholdText->setObjectName(QStringLiteral("thresholdText"));
    m_thresholdSlider->setObjectName(QStringLiteral("thresholdSlider"));
    m_thresholdSlider->setAccessibleName(tr("Threshold"));
    // A fixed width keeps the slider beside it from changing length as the number changes.
    m_thresholdText->setFixedWidth(52);
    m_thresholdText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Title, slider and number share one container widget, so refresh can show or hide them in one
    // call.
    auto* threshold = new QHBoxLayout(m_threshold);
    threshold->setContentsMargins(0, 0, 0, 0);
    threshold->addWidget(secondary(FontRole::caption, tr("Threshold")));
    threshold->addWidget(m_thresholdSlider, 1);
    threshold->addWidget(m_thresholdText);

    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(new IconLabel("wand.and.stars", tr("Voice effects"), FontRole::headline, QFont::Normal,
                                    &Theme::primaryText));
    layout->addWidget(grid);
    layout->addWidget(new Divider);
    layout->addWidget(equalizer);
    layout->addLayout(bands);
    layout->addLayout(presetRow);
    layout->addWidget(new Divider);
    layout->addLayout(boostHeading);
    layout->addWidget(m_boost);
    layout->addWidget(new Divider);
    layout->addWidget(m_gate);
    layout->addWidget(m_threshold);

    connect(m_boost, &ThemedSlider::moved, this, [this](double db) {
        VoiceSettings voice = m_rx.voice();
        voice.gainDb = static_cast<float>(db);
        m_rx.applyVoice(voice);
    });
    connect(m_gate, &SwitchRow::switched, this, [this](bool on) { m_rx.setGateOn(on); });
    connect(m_thresholdSlider, &ThemedSlider::moved, this, [this](double db) { m_rx.setGateDb(db); });

    new ModelWatch({ &m_rx }, [this] { refresh(); }, this);
    // Fills the texts and slider positions once, as nothing above sets them from the model.
    refresh();
}

// The array is built on the first call and lives on, so the returned reference stays valid. Gains
// run from Bass to Air: "Clear voice" lowers Bass by 6 dB and Warm by 2, leaves Body, and raises
// Voice by 4 and Air by 3.
const std::array<VoiceCard::Preset, 3>& VoiceCard::presets()
{
    // QT_TR_NOOP only marks a title for translation; the constructor translates it when it makes
    // the button.
    static const std::array<Preset, 3> all { {
        { QT_TR_NOOP("Flat"), { 0, 0, 0, 0, 0 } },
        { QT_TR_NOOP("Clear voice"), { -6, -2, 0, 4, 3 } },
        { QT_TR_NOOP("Bass boost"), { 8, 4, 0, -1, 0 } },
    } };
    return all;
}

std::string_view VoiceCard::symbolOf(VoiceLook look)
{
    // There is no default case, so a compiler can warn when a new look has no symbol. A value
    // outside the enum's cases falls through to an empty view.
    switch (look) {
    case VoiceLook::natural: return "person.wave.2";
    case VoiceLook::room: return "square.split.bottomrightquarter";
    case VoiceLook::hall: return "building.columns";
    case VoiceLook::echo: return "dot.radiowaves.left.and.right";
    case VoiceLook::chipmunk: return "hare";
    case VoiceLook::deep: return "tortoise";
    case VoiceLook::telephone: return "phone";
    }
    return {};
}

QString VoiceCard::bandText(double db)
{
    // The "+" flag prints a sign for zero and positive values too: 2.6 reads "+3", 0 reads "+0"
    // and -0.4 reads "-0".
    return QString::asprintf("%+.0f", db);
}

QString VoiceCard::boostText(double db)
{
    return QString::asprintf("%+.0f dB", db);
}

QString VoiceCard::thresholdText(double db)
{
    // Unlike the two texts above this one cuts instead of rounding: -45.9 reads "-45 dB", not "-46
    // dB".
    return tr("%1 dB").arg(static_cast<long long>(std::trunc(db)));
}

MarkedButton* VoiceCard::tile(VoiceLook look) const
{
    return m_tiles[static_cast<size_t>(look)];
}

// Runs at the end of the constructor and from the ModelWatch. It reads the model and writes to the
// widgets, never the other way.
void VoiceCard::refresh()
{
    const VoiceSettings& voice = m_rx.voice();
    for (VoiceLook look : VoiceLook::allCases())
        tile(look)->setMarked(look == voice.look);
    for (size_t i = 0; i < m_bands.size(); ++i) {
        m_bandTexts[i]->setText(bandText(voice.eq[i]));
        m_bands[i]->setNumber(voice.eq[i]);
    }
    m_boostText->setText(boostText(voice.gainDb));
    m_boost->setNumber(voice.gainDb);
    m_gate->setOn(m_rx.gateOn());
    // Off keeps the threshold; on shows it again as it was.
    m_threshold->setVisible(m_rx.gateOn());
    // Updated while the row is hidden as well, so it is already right when the gate is switched
    // on.
    m_thresholdText->setText(thresholdText(m_rx.gateDb()));
    m_thresholdSlider->setNumber(m_rx.gateDb());
}

} // namespace quillon
