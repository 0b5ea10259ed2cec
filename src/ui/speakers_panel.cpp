/*
 * Stacks the desktop-sound card, permission banner, phone header and device lists in one column,
 * and switches the parts that depend on the model. A watch on the model runs refresh(), which
 * works out the banner, the header's detail and the empty state anew each time. The two device
 * lists get the model themselves and aren't touched by refresh().
 */
#include "ui/speakers_panel.h"

#include "models/mac_model.h"
#include "ui/device_card_list.h"
#include "ui/empty_phones.h"
#include "ui/hero_card.h"
#include "ui/model_watch.h"
#include "ui/permission_banner.h"
#include "ui/section_title.h"

#include <QVBoxLayout>

namespace quillon {
namespace {

// Used both between the parts of the page and inside the two card lists, so that cards keep one
// rhythm throughout.
constexpr int kSpacing = 16;

} // namespace

SpeakersPanel::SpeakersPanel(MacModel& model, Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_hero(new HeroCard(model, false, this))
    , m_banner(new PermissionBanner(workspace, this))
    , m_header(new SectionTitle(tr("Your phones"), std::nullopt, this))
    , m_tvs(DeviceCardList::tvCards(model, false, kSpacing, this))
    , m_empty(new EmptyPhones(this))
    , m_phones(DeviceCardList::phoneCards(model, false, kSpacing, this))
{
    setObjectName(QStringLiteral("speakersPanel"));
    m_header->setObjectName(QStringLiteral("phonesHeader"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    layout->addWidget(m_hero);
    layout->addWidget(m_banner);
    layout->addWidget(m_header);
    layout->addWidget(m_tvs);
    layout->addWidget(m_empty);
    layout->addWidget(m_phones);

    new ModelWatch({ &m_model }, [this] { refresh(); }, this);
    // Sets the first state, as the banner and the empty state would otherwise both start out
    // shown.
    refresh();
}

void SpeakersPanel::refresh()
{
    const bool none = m_model.discovery().devices().empty();
    m_banner->setVisible(m_model.needsPermission());
    // The hint about switching phones on makes sense only when there is a phone to switch on.
    m_header->setDetail(none ? std::nullopt
                             : std::optional(tr("Switch on the phones that should play your desktop's sound. Each "
                                                "phone is asked to allow it.")));
    m_empty->setVisible(none);
    m_empty->setSearching(m_model.discovery().serviceReachable());
}

} // namespace quillon
