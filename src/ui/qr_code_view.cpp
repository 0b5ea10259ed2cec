/*
 * Shows a text as a QR code on a white rounded tile. setText decides the image and the visibility
 * together, and paintEvent only draws what setText left in m_image.
 */
#include "ui/qr_code_view.h"

#include "ui/qr_image.h"

#include <QPainter>
#include <QPainterPath>

namespace quillon {

QrCodeView::QrCodeView(int side, qreal cornerRadius, QWidget* parent)
    : QWidget(parent)
    , m_side(side)
    , m_cornerRadius(cornerRadius)
{
    setFixedSize(side + 2 * kPadding, side + 2 * kPadding);
    hide();
}

void QrCodeView::setText(const std::optional<std::string>& text)
{
    if (text == m_text)
        return;
    // Stored even when encoding fails, so the same failing text is not encoded again at the next
    // call.
    m_text = text;
    const auto image = text ? QrImage::make(*text, m_side) : std::nullopt;
    m_image = image.value_or(QImage());
    setVisible(image.has_value());
    update();
}

void QrCodeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(tile, Qt::white);
    // Modules stay crisp: no interpolation between pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The source rectangle is in image pixels, whatever the image's device pixel ratio.
    painter.drawImage(QRectF(kPadding, kPadding, m_side, m_side), m_image,
                      QRectF(0, 0, m_image.width(), m_image.height()));
}

} // namespace quillon
