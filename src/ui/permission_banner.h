#pragma once

#include <QWidget>

namespace quillon {

class Workspace;

// Says that the desktop's sound cannot be recorded and what to do, with a button to the sound
// settings where the desktop has them. Its owner shows it while the model says so.
class PermissionBanner : public QWidget {
    Q_OBJECT
public:
    explicit PermissionBanner(Workspace& workspace, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillon
