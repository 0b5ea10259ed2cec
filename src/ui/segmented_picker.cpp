#include "ui/segmented_picker.h"

#include "ui/theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace quillon {
namespace {

constexpr int kHeight = 24;
constexpr int kInset = 2;
constexpr qreal kRadius = 6;

// One segment: its text, on a raised face while chosen.
class Segment final : public QAbstractButton {
public:
    Segment(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        return { QFontMetrics(Theme::font(FontRole::callout)).horizontalAdvance(text()) + 24, kHeight - 2 * kInset };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), kRadius - 1, kRadius - 1);
            painter.fillPath(path, Theme::appearance() == Appearance::dark ? QColor(255, 255, 255, 60) : QColor(Qt::white));
        }
        painter.setFont(Theme::font(FontRole::callout, isChecked() ? QFont::Medium : QFont::Normal));
        painter.setPen(Theme::primaryText());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

SegmentedPicker::SegmentedPicker(const QStringList& segments, QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kInset, kInset, kInset, kInset);
    layout->setSpacing(kInset);
    for (const QString& text : segments) {
        const int index = static_cast<int>(m_segments.size());
        auto* segment = new Segment(text, this);
        segment->setObjectName(QStringLiteral("segment%1").arg(index));
        segment->setAccessibleName(text);
        layout->addWidget(segment);
        m_segments.push_back(segment);
        connect(segment, &QAbstractButton::clicked, this, [this, index] {
            setCurrent(index);
            emit chosen(index);
        });
    }
    setCurrent(0);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] { update(); });
}

void SegmentedPicker::setCurrent(int index)
{
    m_current = index;
    for (size_t i = 0; i < m_segments.size(); ++i)
        m_segments[i]->setChecked(static_cast<int>(i) == index);
    update();
}

QSize SegmentedPicker::sizeHint() const
{
    return { QWidget::sizeHint().width(), kHeight };
}

void SegmentedPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(path, Theme::controlFill());
}

} // namespace quillon
