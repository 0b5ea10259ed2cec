#pragma once

#include <QWidget>

namespace quillon {

// A key of a shortcut, such as "T (hold)": its text small, monospaced and semibold, centred in a
// rounded chip of a fixed width, so that a column of chips lines up whatever the keys say. The
// arrow keys (→ ← ↑ ↓) are drawn as symbols as tall as a line of the text, since the text
// font's arrows are too small to read.
class KeyChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 78;

    explicit KeyChip(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;
    // The arrow symbol that stands for `c`, or none.
    static const char* arrowSymbol(QChar c);

    QString m_text;
};

} // namespace quillon
