#include "ui/model_watch.h"

namespace quillon {

ModelWatch::ModelWatch(std::initializer_list<const Observable*> models, std::function<void()> refresh,
                       QObject* parent)
    : QObject(parent)
    , m_refresh(std::move(refresh))
{
    m_frame.setSingleShot(true);
    m_frame.setInterval(kFrameMs);
    connect(&m_frame, &QTimer::timeout, this, [this] { m_refresh(); });
    for (const Observable* model : models)
        m_tokens.push_back(model->subscribe([this] {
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

} // namespace quillon
