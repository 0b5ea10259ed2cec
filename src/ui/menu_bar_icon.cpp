#include "ui/menu_bar_icon.h"

#include "models/mac_model.h"
#include "models/receiver_model.h"
#include "ui/model_watch.h"
#include "ui/symbols.h"

#include <QPainter>
#include <QPixmap>

namespace quillon {

MenuBarIcon::MenuBarIcon(const MacModel& model, const ReceiverModel& rx, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_rx(rx)
    , m_name(iconName(model, rx))
{
    new ModelWatch({ &m_model, &m_rx }, [this] { refresh(); }, this);
}

std::string_view MenuBarIcon::iconName(const MacModel& model, const ReceiverModel& rx)
{
    if (!rx.active().empty())
        return rx.receiveMuted() ? "speaker.slash.fill" : "speaker.wave.3.fill";
    if (!model.isStreaming())
        return "waveform.circle";
    return model.talking() ? "mic.fill" : "waveform.circle.fill";
}

QIcon MenuBarIcon::icon(std::string_view name, const QColor& color)
{
    QIcon icon;
    for (int side : { 16, 22, 24, 32, 44, 48 }) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::TextAntialiasing);
        Symbols::draw(painter, QRectF(0, 0, side, side), name, color);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void MenuBarIcon::refresh()
{
    const std::string_view name = iconName(m_model, m_rx);
    if (name == m_name)
        return;
    m_name = name;
    emit changed();
}

} // namespace quillon
