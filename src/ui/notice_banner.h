#pragma once

#include "ui/material_panel.h"

namespace quillon {

class MacModel;
class ThemedLabel;

// The main model's latest notice under the page, for as long as the model holds one. Clicking
// it does nothing.
class NoticeBanner : public MaterialPanel {
    Q_OBJECT
public:
    explicit NoticeBanner(const MacModel& model, QWidget* parent = nullptr);

    QString text() const;

private:
    void refresh();

    const MacModel& m_model; // not owned
    ThemedLabel* m_text;
};

} // namespace quillon
