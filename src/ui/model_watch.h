#pragma once

#include "platform/observable.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <initializer_list>
#include <vector>

namespace quillon {

// Runs a view's refresh after its models change, at most once a frame: a burst of changes (a
// flood of datagrams, each announcing one) costs the view one refresh, not one per change.
class ModelWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;

    ModelWatch(std::initializer_list<const Observable*> models, std::function<void()> refresh,
               QObject* parent);

    // Refreshes now if a change is waiting for its frame (tests, and views about to be shown).
    void flush();

private:
    std::function<void()> m_refresh;
    QTimer m_frame;
    std::vector<Observable::Token> m_tokens;
};

} // namespace quillon
