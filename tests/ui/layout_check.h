#pragma once

#include "ui/themed_label.h"
#include "ui_test.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <sstream>
#include <string>
#include <vector>

namespace quillon::test {

// What sticks out of its place in a window, read as a screen reader reads the window: every
// shown accessible object must lie sideways within its window and within the viewport of each
// scroll area around it; outside a scroll area it must lie within the window from top to bottom
// too. One line per fault, with the object's name and where it lies.
class LayoutCheck {
public:
    static std::vector<std::string> outside(QWidget& window)
    {
        std::vector<std::string> faults;
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
        if (root == nullptr)
            return { "no accessible window" };
        const QRect area = root->rect();
        walk(root, area, area, false, faults);
        return faults;
    }

    // Texts cut without "…": a one-line label narrower than its text, a button narrower than its
    // label. Labels that shorten themselves with "…" are fine at any width.
    static std::vector<std::string> cutTexts(QWidget& window)
    {
        std::vector<std::string> faults;
        for (QLabel* label : window.findChildren<QLabel*>()) {
            if (!label->isVisibleTo(&window) || label->wordWrap() || label->text().isEmpty())
                continue;
            if (auto* themed = qobject_cast<ThemedLabel*>(label); themed != nullptr && themed->elided())
                continue;
            if (label->width() < label->minimumSizeHint().width())
                faults.push_back(describe(label, label->text()) + " is cut: " + std::to_string(label->width()) + " < "
                                 + std::to_string(label->minimumSizeHint().width()));
        }
        for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(&window))
                continue;
            if (button->width() < button->minimumSizeHint().width())
                faults.push_back(describe(button, button->accessibleName()) + " is cut: " + std::to_string(button->width())
                                 + " < " + std::to_string(button->minimumSizeHint().width()));
        }
        return faults;
    }

    // Labels that wrap but are shorter than their lines need at their width: a notice whose
    // layout gave it the height of one line shows only its first.
    static std::vector<std::string> shortWrapped(QWidget& window)
    {
        std::vector<std::string> faults;
        for (QLabel* label : window.findChildren<QLabel*>()) {
            if (!label->isVisibleTo(&window) || !label->hasHeightForWidth() || label->text().isEmpty())
                continue;
            if (const int needed = label->heightForWidth(label->width()); label->height() < needed)
                faults.push_back(describe(label, label->text()) + " is " + std::to_string(label->height())
                                 + " high, its lines need " + std::to_string(needed) + " at width "
                                 + std::to_string(label->width()));
        }
        return faults;
    }

    // Shown widgets that their parent cuts: a card too short for its buttons.
    static std::vector<std::string> clipped(QWidget& window)
    {
        std::vector<std::string> faults;
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            QWidget* parent = widget->parentWidget();
            if (!widget->isVisibleTo(&window) || widget->isWindow() || parent == nullptr || widget->size().isEmpty()
                || widget->graphicsEffect() != nullptr)
                continue;
            // A scroll area shows part of its content by design.
            if (auto* area = qobject_cast<QAbstractScrollArea*>(parent->parentWidget()); area != nullptr && area->viewport() == parent)
                continue;
            if (!parent->rect().contains(widget->geometry()))
                faults.push_back(describe(widget, widget->accessibleName()) + " at " + where(widget->geometry()) + " cut by "
                                 + describe(parent, QString()) + " " + where(parent->rect()));
        }
        return faults;
    }

    // Buttons and labels whose accessible name is not the text a person reads (a button's
    // text loses a lone "&" on its way to a screen reader unless its name is set).
    static std::vector<std::string> misnamed(QWidget& window)
    {
        std::vector<std::string> faults;
        const auto check = [&faults](QWidget* widget, const QString& shown) {
            if (shown.isEmpty())
                return;
            QAccessibleInterface* item = QAccessible::queryAccessibleInterface(widget);
            const QString name = item ? item->text(QAccessible::Name) : QString();
            if (name != shown)
                faults.push_back(describe(widget, shown) + " is named \"" + name.toStdString() + "\"");
        };
        for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
            check(button, button->text());
        for (QLabel* label : window.findChildren<QLabel*>())
            check(label, label->text());
        return faults;
    }

    // All of the above.
    static std::vector<std::string> faults(QWidget& window)
    {
        std::vector<std::string> all = outside(window);
        for (auto* more : { &cutTexts, &shortWrapped, &clipped })
            for (auto& fault : more(window))
                all.push_back(std::move(fault));
        return all;
    }

    // One fault a line, for a failure's message.
    static std::string listed(const std::vector<std::string>& faults)
    {
        std::ostringstream out;
        for (const auto& fault : faults)
            out << "\n  " << fault;
        return out.str();
    }

    // Checks the window with its scroll area at the top, the middle and the end.
    static void expectFits(QWidget& window, QScrollArea* scroll)
    {
        std::vector<int> stops { 0 };
        if (scroll != nullptr)
            stops = { 0, scroll->verticalScrollBar()->maximum() / 2, scroll->verticalScrollBar()->maximum() };
        for (int stop : stops) {
            if (scroll != nullptr)
                scroll->verticalScrollBar()->setValue(stop);
            settleLayouts();
            const auto faults = LayoutCheck::faults(window);
            EXPECT_TRUE(faults.empty()) << "scrolled to " << stop << ":" << listed(faults);
        }
    }

private:
    static std::string describe(const QObject* object, const QString& text)
    {
        return object->metaObject()->className() + std::string(" ") + object->objectName().toStdString() + " \""
            + text.left(40).toStdString() + "\"";
    }

    static std::string where(const QRect& rect)
    {
        return "[" + std::to_string(rect.left()) + ".." + std::to_string(rect.right()) + "] x [" + std::to_string(rect.top())
            + ".." + std::to_string(rect.bottom()) + "]";
    }

    static void walk(QAccessibleInterface* parent, const QRect& window, QRect sideways, bool scrolled,
                     std::vector<std::string>& faults)
    {
        for (int i = 0; i < parent->childCount(); ++i) {
            QAccessibleInterface* item = parent->child(i);
            if (item == nullptr || item->state().invisible)
                continue;
            const QRect rect = item->rect();
            if (!rect.isEmpty()) {
                const bool inside = rect.left() >= sideways.left() && rect.right() <= sideways.right()
                    && (scrolled || (rect.top() >= window.top() && rect.bottom() <= window.bottom()));
                if (!inside)
                    faults.push_back(describe(item->object(), item->text(QAccessible::Name)) + " at " + where(rect)
                                     + " outside " + where(scrolled ? sideways : window));
            }
            QRect within = sideways;
            bool inScroll = scrolled;
            if (auto* widget = qobject_cast<QWidget*>(item->object())) {
                if (auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget());
                    area != nullptr && area->viewport() == widget) {
                    within &= rect;
                    inScroll = true;
                }
            }
            walk(item, window, within, inScroll, faults);
        }
    }
};

} // namespace quillon::test
