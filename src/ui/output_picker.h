#pragma once

#include "audio/output_device.h"

#include <QComboBox>

#include <string>
#include <vector>

namespace quillon {

// A pop-up menu of the places sound can play: the desktop's current output first (the empty
// uid), then each output device by name. Shows the choice it is given; `chosen` reports only the
// user's picks. A uid that no entry has shows no selection. The open menu shows names whole.
class OutputPicker : public QComboBox {
    Q_OBJECT
public:
    enum class Size { regular, small };

    OutputPicker(Size size, int maximumWidth, QWidget* parent = nullptr);

    void showOutputs(const std::vector<OutputDevice>& outputs, const std::string& selected);
    // Whether its entries are these devices, by uid and name.
    bool lists(const std::vector<OutputDevice>& outputs) const;
    // The uid of each entry, in order.
    std::vector<std::string> uids() const;

    // As narrow as a few letters: a long device name is shortened with "…" when closed.
    QSize minimumSizeHint() const override;

signals:
    void chosen(const std::string& uid);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<OutputDevice> m_outputs;
};

} // namespace quillon
