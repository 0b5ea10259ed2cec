#pragma once

#include <QWidget>

#include <string>

namespace quillon {

// The 42-point icon tile of a device card: a rounded square with the device's symbol, filled
// with the blue-violet gradient and a white symbol while selected, else a faint accent with an
// accent symbol.
class DeviceTile : public QWidget {
    Q_OBJECT
public:
    explicit DeviceTile(QWidget* parent = nullptr);

    void setSymbol(std::string symbol);
    const std::string& symbol() const { return m_symbol; }
    void setSelected(bool selected);
    bool selected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_symbol;
    bool m_selected = false;
};

} // namespace quillon
