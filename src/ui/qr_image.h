#pragma once

#include <QImage>

#include <optional>
#include <string_view>

namespace quillon {

// QR codes of join links, error-correction level M.
class QrImage {
public:
    static constexpr int kPixelsPerModule = 10;

    // The QR code of the text's bytes, ten pixels to a module, black on white, with a nominal
    // size of `side` by `side` (its device pixel ratio says how much finer it is); none when the
    // text cannot be encoded (too long for any version).
    static std::optional<QImage> make(std::string_view text, int side);
};

} // namespace quillon
