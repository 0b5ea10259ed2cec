#include "ui/empty_phones.h"

#include "ui/pulsing_symbol.h"
#include "ui/spinner.h"
#include "ui/symbols.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillon {

EmptyPhones::EmptyPhones(QWidget* parent)
    : Card(28, parent)
    , m_spinner(new Spinner(Spinner::kSmall))
    , m_searching(new ThemedLabel(FontRole::caption, QFont::Normal, ThemedLabel::Tone::secondary))
{
    setObjectName(QStringLiteral("emptyPhones"));
    auto* icon = new PulsingSymbol("iphone.gen3.radiowaves.left.and.right", 84, Symbols::box(34),
                                   [] { return Theme::withOpacity(Theme::accent(), 0.14); }, &Theme::accent);
    icon->setObjectName(QStringLiteral("emptyIcon"));
    auto* title = new ThemedLabel(FontRole::headline, QFont::Normal, ThemedLabel::Tone::primary);
    title->setObjectName(QStringLiteral("emptyTitle"));
    title->setText(tr("No phones found yet"));
    auto* hint = new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::secondary);
    hint->setObjectName(QStringLiteral("emptyHint"));
    hint->setText(tr("Open Quillon on your iPhone or Android phone and connect it to the same Wi-Fi as this "
                     "desktop. It will appear here by itself."));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    hint->setMaximumWidth(360);
    m_searching->setObjectName(QStringLiteral("searchingText"));
    // One line where it fits; the longer word of why nothing is found wraps within the card.
    m_searching->setWrapped(0);
    m_searching->setAlignment(Qt::AlignHCenter);
    setSearching(true);

    // Centred by stretches, not by the layout's alignment: an aligned row is given its one-line
    // width and height, and its wrapped lines would be cut.
    auto* status = new QHBoxLayout;
    status->setSpacing(6);
    status->addStretch(1);
    status->addWidget(m_spinner, 0, Qt::AlignVCenter);
    status->addWidget(m_searching, 0, Qt::AlignVCenter);
    status->addStretch(1);

    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    // Centred and at most 360 wide, with its lines wrapped to the width it gets.
    auto* hintRow = new QHBoxLayout;
    hintRow->addStretch(1);
    hintRow->addWidget(hint, 1000);
    hintRow->addStretch(1);
    layout->addLayout(hintRow);
    layout->addLayout(status);
}

void EmptyPhones::setSearching(bool searching)
{
    m_spinner->setVisible(searching);
    m_searching->setText(searching ? tr("Searching…")
                                   : tr("Phone discovery is off: the Avahi daemon is not running. Start it with: sudo "
                                        "systemctl start avahi-daemon"));
}

} // namespace quillon
