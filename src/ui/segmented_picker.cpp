/*
 * Draws a row of text segments over a rounded track and tells the owner which one was clicked. A
 * click emits chosen() with that segment's value; the selection is set from outside through
 * setValue(), which compares each stored value with the requested one. The constructor fills the
 * list of button and value pairs that setValue(), value() and segment() walk.
 */
#include "ui/segmented_picker.h"

#include "ui/marked_button.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace quillon {
namespace {

class Segment : public MarkedButton {
public:
    Segment(const QString& title, QWidget* parent)
        : MarkedButton(parent)
    {
        setText(title);
        setFont(Theme::font(FontRole::body));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::TabFocus);
    }

    // Text width plus 24 pixels, so a title 40 pixels wide asks for 64 by 22. The height stays at
    // 22 under the fixed vertical policy, while the width can grow.
    QSize sizeHint() const override { return { fontMetrics().horizontalAdvance(text()) + 24, 22 }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            QPainterPath face;
            // Inset by 2 pixels on each side, so the track painted by the parent shows round the
            // face: a 64 by 22 segment gets a 60 by 18 one.
            face.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 4, 4);
            painter.fillPath(face, Theme::appearance() == Appearance::dark ? Theme::withOpacity(Qt::white, 0.28)
                                                                             : QColor(Qt::white));
        }
        painter.setPen(Theme::primaryText());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

SegmentedPicker::SegmentedPicker(std::vector<std::pair<QString, std::string>> segments, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (auto& [title, value] : segments) {
        auto* segment = new Segment(title, this);
        segment->setObjectName(QStringLiteral("segment:") + QString::fromStdString(value));
        layout->addWidget(segment);
        // The model decides; until it answers, the old segment stays selected.
        connect(segment, &QAbstractButton::clicked, this, [this, value = value] { emit chosen(value); });
        // Moving the value has to come last: the object name and the click handler above have both
        // taken their copies from it by now.
        m_segments.emplace_back(segment, std::move(value));
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SegmentedPicker::setValue(const std::string& value)
{
    for (const auto& [segment, segmentValue] : m_segments)
        segment->setMarked(segmentValue == value);
}

std::string SegmentedPicker::value() const
{
    for (const auto& [segment, value] : m_segments)
        if (segment->isChecked())
            return value;
    return {};
}

QAbstractButton* SegmentedPicker::segment(const std::string& value) const
{
    // The first match wins if two segments share a value; a value of no segment gives null, which
    // callers have to expect.
    for (const auto& [segment, segmentValue] : m_segments)
        if (segmentValue == value)
            return segment;
    return nullptr;
}

void SegmentedPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(track, Theme::controlFill());
}

} // namespace quillon
