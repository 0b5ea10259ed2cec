#pragma once

#include <QWidget>

#include <optional>

namespace quillon {

class ThemedLabel;

// A page or section heading: the bold title and, only when given, a dimmed line under it.
class SectionTitle : public QWidget {
    Q_OBJECT
public:
    SectionTitle(const QString& text, const std::optional<QString>& detail, QWidget* parent = nullptr);

    QString text() const;
    // None when the title has no detail line.
    std::optional<QString> detail() const;
    // None takes the line away, with no empty room left under the title.
    void setDetail(const std::optional<QString>& detail);

private:
    ThemedLabel* m_text;
    ThemedLabel* m_detail = nullptr;
};

} // namespace quillon
