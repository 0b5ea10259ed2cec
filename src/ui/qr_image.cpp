/*
 * Turns bytes into a QR image through libqrencode: one grey byte per pixel, black squares written
 * row by row over a white fill, with no margin of its own.
 */
#include "ui/qr_image.h"

#include <qrencode.h>

#include <memory>

namespace quillon {

std::optional<QImage> QrImage::make(std::string_view text, int side)
{
    // The side divides the image width below, so zero must not get that far.
    if (side <= 0)
        return std::nullopt;
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return std::nullopt;
    const int modules = code->width;
    QImage image(modules * kPixelsPerModule, modules * kPixelsPerModule, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x)
            // The low bit of each module says dark.
            if (code->data[y * modules + x] & 1)
                for (int row = 0; row < kPixelsPerModule; ++row) {
                    uchar* line = image.scanLine(y * kPixelsPerModule + row);
                    std::fill_n(line + x * kPixelsPerModule, kPixelsPerModule, uchar(0));
                }
    // A 21-module code is 210 pixels wide; for a side of 105 the ratio is 2.
    image.setDevicePixelRatio(static_cast<qreal>(image.width()) / side);
    return image;
}

} // namespace quillon
