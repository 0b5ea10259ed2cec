#pragma once

#include <QWidget>

namespace quillon {

class DeviceCardList;
class EmptyPhones;
class HeroCard;
class MacModel;
class PermissionBanner;
class SectionTitle;
class Workspace;

// The Phones page: the desktop-sound card, the permission banner while the permission to record
// the desktop's sound is missing, the header, a remote card for every TV, then a card for every
// discovered device (TVs too), or the empty state while none is known.
class SpeakersPanel : public QWidget {
    Q_OBJECT
public:
    SpeakersPanel(MacModel& model, Workspace& workspace, QWidget* parent = nullptr);

    HeroCard* hero() const { return m_hero; }
    DeviceCardList* tvCards() const { return m_tvs; }
    DeviceCardList* phoneCards() const { return m_phones; }

private:
    void refresh();

    MacModel& m_model; // not owned
    HeroCard* m_hero;
    PermissionBanner* m_banner;
    SectionTitle* m_header;
    DeviceCardList* m_tvs;
    EmptyPhones* m_empty;
    DeviceCardList* m_phones;
};

} // namespace quillon
