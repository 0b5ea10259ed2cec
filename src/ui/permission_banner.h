#pragma once

#include <QWidget>

namespace quillon {

class Workspace;

// Asks for the permission to record the desktop's sound, with a button to the settings that
// give it. Its owner shows it while the model says the permission is missing.
class PermissionBanner : public QWidget {
    Q_OBJECT
public:
    explicit PermissionBanner(Workspace& workspace, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillon
