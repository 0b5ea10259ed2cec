#pragma once

#include <QEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillon::test {

// Records the regions the toolkit asks a widget to repaint.
class PaintLog : public QObject {
public:
    explicit PaintLog(QWidget* widget) { widget->installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }

    std::vector<QRegion> regions;
};

// The paint logs of a widget and of every widget in it but those `skip` picks (a meter whose
// frames move whatever the models do).
class TreePaintLog {
public:
    explicit TreePaintLog(QWidget& root, const std::function<bool(QWidget*)>& skip = {})
    {
        std::vector<QWidget*> widgets { &root };
        for (QWidget* widget : root.findChildren<QWidget*>())
            widgets.push_back(widget);
        for (QWidget* widget : widgets)
            if (!skip || !skip(widget))
                m_logs.push_back({ widget->objectName().toStdString(), std::make_unique<PaintLog>(widget) });
    }

    // The object names of the widgets repainted so far, in tree order.
    std::vector<std::string> repainted() const
    {
        std::vector<std::string> names;
        for (const auto& [name, log] : m_logs)
            if (!log->regions.empty())
                names.push_back(name);
        return names;
    }

private:
    std::vector<std::pair<std::string, std::unique_ptr<PaintLog>>> m_logs;
};

} // namespace quillon::test
