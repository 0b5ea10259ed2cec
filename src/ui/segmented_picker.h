#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

class QAbstractButton;

namespace quillon {

// A row of segments of which one is chosen, as wide as its container, each segment an equal
// share. `chosen` reports the user's choice; setCurrent shows a value without reporting it.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPicker(const QStringList& segments, QWidget* parent = nullptr);

    int current() const { return m_current; }
    void setCurrent(int index);
    // In order; each is checkable and named "segment" and its index.
    const std::vector<QAbstractButton*>& segments() const { return m_segments; }

    QSize sizeHint() const override;

signals:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QAbstractButton*> m_segments; // owned by the Qt parent
    int m_current = 0;
};

} // namespace quillon
