/*
 * Lays out a warning symbol, two wrapping texts and a button in a row, over a tinted rounded
 * background that paintEvent() draws. The texts, the symbol's size and whether the button shows
 * are settled once, in the constructor. The click handler keeps a reference to the workspace,
 * which must therefore outlive the banner.
 */
#include "ui/permission_banner.h"

#include "platform/workspace.h"
#include "ui/button_face.h"
#include "ui/symbol_label.h"
#include "ui/symbols.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {

PermissionBanner::PermissionBanner(Workspace& workspace, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("permissionBanner"));
    auto* title = new ThemedLabel(FontRole::callout, QFont::DemiBold, ThemedLabel::Tone::primary, this);
    title->setObjectName(QStringLiteral("permissionTitle"));
    title->setText(tr("Quillon can't record the desktop's sound"));
    // The tray's narrow popup shows the banner too.
    title->setWrapped(0);
    auto* detail = new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::secondary, this);
    detail->setObjectName(QStringLiteral("permissionDetail"));
    detail->setText(tr("The sound server (PulseAudio or PipeWire) is not running or does not let it record. Start "
                       "the sound server, then press Play again."));
    detail->setWordWrap(true);
    auto* open = makeThemedButton(ThemedFace::Style::prominent, ThemedFace::Size::small, tr("Sound Settings"), this);
    open->setObjectName(QStringLiteral("openSettingsButton"));
    ButtonFace::edit<ThemedFace>(*open, [&](ThemedFace& face) { face.tint = &Theme::amber; });

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title);
    texts->addWidget(detail);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    const int symbol = Symbols::box(Theme::font(FontRole::title2).pixelSize());
    layout->addWidget(new SymbolLabel("exclamationmark.shield.fill", symbol, &Theme::amber, this), 0, Qt::AlignVCenter);
    layout->addLayout(texts, 1);
    layout->addWidget(open, 0, Qt::AlignVCenter);
    // No button that would open nothing.
    open->setVisible(workspace.hasSettings(SettingsPane::sound));

    connect(open, &QPushButton::clicked, this, [&workspace] { workspace.openSettings(SettingsPane::sound); });
}

void PermissionBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 14, 14);
    // fillPath() uses only the brush it is given and leaves the painter without one, so the
    // rounded rectangle below draws a line and no second fill.
    painter.fillPath(path, Theme::withOpacity(Theme::amber(), 0.12));
    // The 1-point line lies inside the shape.
    painter.setPen(QPen(Theme::withOpacity(Theme::amber(), 0.35), 1));
    // A line is drawn half to each side of its path. Inset by 0.5, the path of a banner 300 wide
    // runs from 0.5 to 299.5, and the line covers 0 to 1 and 299 to 300. The radius shrinks by the
    // same 0.5, from 14 to 13.5, to keep the corners parallel.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13.5, 13.5);
}

} // namespace quillon
