#pragma once

#include "platform/observable.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

#include <functional>
#include <initializer_list>
#include <vector>

namespace quillon {

// Runs a view's refresh after its models change, at most once a frame: a burst of changes (a
// flood of datagrams, each announcing one) costs the view one refresh, not one per change. A view
// in a hidden window (the main window closed to the tray, the tray's window folded) is refreshed
// once, as its window is shown, however many changes came while nobody could see it.
class ModelWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;

    ModelWatch(std::initializer_list<const Observable*> models, std::function<void()> refresh,
               QObject* parent);

    // Refreshes now if a change is waiting for its frame (tests, and views about to be shown).
    void flush();
    // Whether a change waits for its frame (tests).
    bool framePending() const { return m_frame.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The parent's window when it is a widget in a hidden window: the refresh waits for it.
    QWidget* hiddenWindow() const;
    void refreshWhenSeen();

    std::function<void()> m_refresh;
    QTimer m_frame;
    std::vector<Observable::Token> m_tokens;
    QPointer<QWidget> m_awaited; // the hidden window whose showing refreshes the view
};

} // namespace quillon
