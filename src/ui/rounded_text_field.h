#pragma once

#include <QLineEdit>

namespace quillon {

// A one-line text field with a rounded border, in the body text style, recoloured when the
// appearance changes. Return reports returnPressed() whatever the field holds.
class RoundedTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit RoundedTextField(const QString& placeholder, QWidget* parent = nullptr);

private:
    void applyColors();
};

} // namespace quillon
