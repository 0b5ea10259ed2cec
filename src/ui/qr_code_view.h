#pragma once

#include <QImage>
#include <QWidget>

#include <optional>
#include <string>

namespace quillon {

// The QR code of a link on a white rounded tile: the image stretched to `side` points without
// smoothing between its pixels, 8 points of white around it. Hidden while there is no image.
class QrCodeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 8;

    QrCodeView(int side, qreal cornerRadius, QWidget* parent = nullptr);

    // None, or a text without a code, hides the view. The text shown already changes nothing: a
    // page refreshed at every change of its models repaints no code that stayed.
    void setText(const std::optional<std::string>& text);
    const std::optional<std::string>& text() const { return m_text; }
    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const int m_side;
    const qreal m_cornerRadius;
    std::optional<std::string> m_text;
    QImage m_image;
};

} // namespace quillon
