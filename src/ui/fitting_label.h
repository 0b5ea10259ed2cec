#pragma once

#include <QLabel>

namespace quillon {

// A wrapped label of at most `maxLines` lines whose font shrinks, down to `minimumScale` of its
// size, until the text fits the width; where it still takes more lines, the last line shown
// ends in "…". Shows text verbatim; its accessible name is the whole text.
class FittingLabel : public QLabel {
    Q_OBJECT
public:
    FittingLabel(const QFont& font, int maxLines, qreal minimumScale, QWidget* parent = nullptr);

    void setText(const QString& text);
    // The whole text, however much of it shows.
    const QString& fullText() const { return m_text; }
    // The size in pixels that the text is drawn at now.
    int fittedPixelSize() const { return font().pixelSize(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont fittedFont(int width) const;
    void fit();

    const QFont m_font;
    QString m_text;
    const int m_maxLines;
    const qreal m_minimumScale;
};

} // namespace quillon
