#pragma once

#include <QWidget>

namespace quillon {

class MacModel;
class ThemedLabel;

// The main model's latest notice under the page, for as long as the model holds one. Clicking
// it does nothing.
class NoticeBanner : public QWidget {
    Q_OBJECT
public:
    explicit NoticeBanner(const MacModel& model, QWidget* parent = nullptr);

    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    const MacModel& m_model; // not owned
    ThemedLabel* m_text;
};

} // namespace quillon
