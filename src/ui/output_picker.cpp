/*
 * A combo box of output devices, with the desktop's current output as a fixed first item and each
 * device's uid kept as item data. showOutputs() fills the list and sets the selection from
 * outside, while a user's pick leaves through chosen(). Long names are dealt with by letting the
 * box shrink and shortening the text as it is painted.
 */
#include "ui/output_picker.h"

#include "ui/theme.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace quillon {

OutputPicker::OutputPicker(Size size, int maximumWidth, QWidget* parent)
    : QComboBox(parent)
{
    setMaximumWidth(maximumWidth);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setFocusPolicy(Qt::TabFocus);
    QFont font = Theme::font(FontRole::callout);
    if (size == Size::small) {
        font.setPixelSize(11); // the small controls' own size
        setFixedHeight(20);
    }
    setFont(font);
    addItem(tr("Desktop's current output"), QString());
    // activated fires for a user's choice but not for setCurrentIndex(), so a selection set by
    // showOutputs() is not reported as chosen().
    connect(this, &QComboBox::activated, this,
            [this](int index) { emit chosen(itemData(index).toString().toStdString()); });
}

void OutputPicker::showOutputs(const std::vector<OutputDevice>& outputs, const std::string& selected)
{
    // Rebuilt only when the devices change, so an open menu stays open across refreshes.
    if (!lists(outputs)) {
        m_outputs = outputs;
        // Item 0 stays: with three devices listed, count() goes from 4 down to 1.
        while (count() > 1)
            removeItem(count() - 1);
        for (const auto& device : outputs)
            addItem(QString::fromStdString(device.name), QString::fromStdString(device.uid));
    }
    // A uid that is not listed gives -1, which leaves nothing selected.
    setCurrentIndex(findData(QString::fromStdString(selected)));
}

// Order counts too, and lists of different lengths are unequal.
bool OutputPicker::lists(const std::vector<OutputDevice>& outputs) const
{
    return std::equal(outputs.begin(), outputs.end(), m_outputs.begin(), m_outputs.end(),
                      [](const OutputDevice& a, const OutputDevice& b) { return a.uid == b.uid && a.name == b.name; });
}

QSize OutputPicker::minimumSizeHint() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Room for a few wide letters rather than the longest name, so that a layout can narrow the
    // box.
    option.currentText = QStringLiteral("WWW…");
    const QSize text(fontMetrics().horizontalAdvance(option.currentText), fontMetrics().height());
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this).boundedTo(maximumSize());
}

void OutputPicker::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Only this local option is shortened; the item keeps its full name.
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width() - 2);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

std::vector<std::string> OutputPicker::uids() const
{
    std::vector<std::string> uids;
    for (int i = 0; i < count(); ++i)
        uids.push_back(itemData(i).toString().toStdString());
    return uids;
}

} // namespace quillon
