#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QSize>
#include <QString>

#include <functional>
#include <string>

class QPainter;
class QRectF;

namespace quillon {

// The face of a label: a symbol and a text side by side in one text style, with padding and,
// when asked, a capsule behind. The plain buttons and the hold-to-talk control draw through it.
struct LabelArt {
    std::string symbol; // none when empty
    QString text;       // none when empty
    QFont font;
    int symbolBox = 0; // 0: sized to the font
    int gap = 6;       // between symbol and text
    QMargins padding;
    std::function<QColor()> ink;
    std::function<QColor()> capsule; // none: no capsule

    QSize sizeHint() const;
    // Centred in `box`; the capsule fills all of it.
    void paint(QPainter& painter, const QRectF& box) const;
};

} // namespace quillon
