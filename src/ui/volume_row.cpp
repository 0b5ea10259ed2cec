/*
 * Shows and sets the volume of one device. A slider move goes out as a whole number through the
 * model to the current host, and refresh brings the device's state back into the slider and the
 * percentage.
 */
#include "ui/volume_row.h"

#include "models/mac_model.h"
#include "ui/symbol_label.h"
#include "ui/symbols.h"
#include "ui/themed_label.h"
#include "ui/themed_slider.h"

#include <QHBoxLayout>

#include <cmath>

namespace quillon {

VolumeRow::VolumeRow(MacModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_slider(new ThemedSlider(0, 100, 0, ThemedSlider::Size::small, this))
    , m_percent(new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::secondary, this))
{
    m_slider->setObjectName(QStringLiteral("volumeSlider"));
    m_slider->setAccessibleName(tr("Volume"));
    m_percent->setObjectName(QStringLiteral("volumeText"));
    m_percent->setFixedWidth(36);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    const int symbol = Symbols::box(Theme::font(FontRole::caption).pixelSize());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new SymbolLabel("speaker.fill", symbol, &Theme::secondaryText, this));
    layout->addWidget(m_slider, 1);
    layout->addWidget(new SymbolLabel("speaker.wave.3.fill", symbol, &Theme::secondaryText, this));
    layout->addWidget(m_percent);

    // The host is read at each move, so setHost can point the same row at another device; before
    // the first setHost it is empty. A value of 42.9 is sent as 42.
    connect(m_slider, &ThemedSlider::moved, this,
            [this](double value) { m_model.setVolume(static_cast<int>(std::trunc(value)), m_host); });
}

void VolumeRow::refresh(const PhoneState& state)
{
    // With the slider at 42.7, a state of 42 leaves it in place and a state of 43 moves it.
    const auto volume = state.volume.value_or(kUnknownVolume);
    // A drag between two whole numbers keeps its place: the model records the whole one.
    if (static_cast<int64_t>(std::trunc(m_slider->number())) != volume)
        m_slider->setNumber(static_cast<double>(volume));
    m_percent->setText(QString::number(volume) + QLatin1Char('%'));
}

} // namespace quillon
