#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace quillon {

// Holds one row of a keyed list and animates its arrival and departure: the slot grows from
// nothing to the row's height, or shrinks back and then deletes itself. The row keeps its
// natural height throughout; the slot clips it.
class RevealSlot : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 500;

    // `animated` false shows the row at once.
    RevealSlot(QWidget* row, bool animated, QWidget* parent = nullptr);

    QWidget* row() const { return m_row; }
    // Shrinks away, then deletes itself (and the row). The row takes no input meanwhile.
    void leave();
    bool leaving() const { return m_leaving; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void gone();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int rowHeight(int width) const;
    void setReveal(double reveal);

    QWidget* m_row; // owned by the Qt parent
    QVariantAnimation m_animation;
    double m_reveal;
    bool m_leaving = false;
};

} // namespace quillon
