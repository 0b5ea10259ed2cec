#pragma once

#include <QWidget>

namespace quillon {

// The big-screen "Party display" window. So far only its backdrop: the dark gradient with two
// soft glows, always dark whatever the appearance.
class DisplayView : public QWidget {
    Q_OBJECT
public:
    explicit DisplayView(QWidget* parent = nullptr);

    static constexpr int kMinimumWidth = 900;
    static constexpr int kMinimumHeight = 560;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillon
