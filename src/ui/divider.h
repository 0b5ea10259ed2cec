#pragma once

#include <QWidget>

namespace quillon {

// A horizontal hairline in the separator colour, as wide as its container.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillon
