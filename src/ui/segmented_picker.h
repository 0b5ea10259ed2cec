#pragma once

#include <QWidget>

#include <string>
#include <utility>
#include <vector>

class QAbstractButton;

namespace quillon {

class MarkedButton;

// A segmented control: one segment per value, the selected one raised. Choosing a segment
// reports its value; the owner keeps the selection in its model and sets it back from there.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    // Titles and values, from leading to trailing.
    explicit SegmentedPicker(std::vector<std::pair<QString, std::string>> segments, QWidget* parent = nullptr);

    // Selects the segment of that value; none for a value of no segment.
    void setValue(const std::string& value);
    // The selected segment's value, or empty when none is.
    std::string value() const;
    QAbstractButton* segment(const std::string& value) const;

signals:
    void chosen(const std::string& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::pair<MarkedButton*, std::string>> m_segments;
};

} // namespace quillon
