#include "ui/menu_view.h"

#include "ui/incoming_cards.h"
#include "ui/theme.h"
#include "ui/themed_button.h"
#include "ui/window_registry.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quillon {

MenuView::MenuView(ReceiverModel& rx, const WindowRegistry& windows, QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Quillon"));
    setFixedWidth(kWidth);

    auto* open = new ThemedButton(ThemedButton::Style::borderless, ThemedButton::Size::regular, tr("Open window"), this);
    open->setObjectName(QStringLiteral("openWindowButton"));
    open->setSymbol("macwindow");
    open->setTextRole(FontRole::callout);
    // The registered opener raises the window when it is open and brings the app forward.
    connect(open, &ThemedButton::clicked, this, [&windows] { windows.open("main"); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(open);
    bottom->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    layout->addWidget(new IncomingCards(rx, true, this));
    layout->addLayout(bottom);
}

void MenuView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::windowMaterial());
    QColor background = Theme::windowBackground();
    background.setAlphaF(0.35f);
    painter.fillRect(rect(), background);
}

} // namespace quillon
