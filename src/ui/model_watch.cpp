#include "ui/model_watch.h"

#include <QEvent>
#include <QWidget>

namespace quillon {

ModelWatch::ModelWatch(std::initializer_list<const Observable*> models, std::function<void()> refresh,
                       QObject* parent)
    : QObject(parent)
    , m_refresh(std::move(refresh))
{
    m_frame.setSingleShot(true);
    m_frame.setInterval(kFrameMs);
    connect(&m_frame, &QTimer::timeout, this, [this] { refreshWhenSeen(); });
    for (const Observable* model : models)
        m_tokens.push_back(model->subscribe([this] {
            // Awaiting its hidden window, the view is refreshed as that shows: no frame to wait for.
            if (m_awaited && m_awaited == hiddenWindow())
                return;
            if (!m_frame.isActive())
                m_frame.start();
        }));
}

void ModelWatch::flush()
{
    if (!m_frame.isActive())
        return;
    m_frame.stop();
    m_refresh();
}

QWidget* ModelWatch::hiddenWindow() const
{
    auto* widget = qobject_cast<QWidget*>(parent());
    if (!widget || widget->window()->isVisible())
        return nullptr;
    return widget->window();
}

void ModelWatch::refreshWhenSeen()
{
    if (QWidget* window = hiddenWindow()) {
        if (window != m_awaited) {
            window->installEventFilter(this);
            m_awaited = window;
        }
        return;
    }
    m_refresh();
}

bool ModelWatch::eventFilter(QObject* watched, QEvent* event)
{
    // The view may have moved to another window meanwhile: that one is asked afresh.
    if (event->type() == QEvent::Show) {
        watched->removeEventFilter(this);
        m_awaited = nullptr;
        refreshWhenSeen();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillon
