/*
 * Builds three cards stacked in one column and ties them to the model. What the user does goes out
 * as a call on the model: a picked mode, a sent text, a stop. What the model holds comes back
 * through refresh(), which a ModelWatch calls and which every edit of the text calls too.
 * refresh() uses m_dj, m_text and m_send, so the cards must be made before it first runs.
 */
#include "ui/party_panel.h"

#include "eco/eco_room_values.h"
#include "models/mac_model.h"
#include "ui/button_face.h"
#include "ui/card.h"
#include "ui/icon_label.h"
#include "ui/model_watch.h"
#include "ui/rounded_text_field.h"
#include "ui/segmented_picker.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {
namespace {

// The label has no parent here; the layout it is added to hands it to the widget that layout
// serves.
ThemedLabel* explanation(const QString& text)
{
    auto* label = new ThemedLabel(FontRole::callout, QFont::Normal, ThemedLabel::Tone::secondary);
    label->setText(text);
    label->setWordWrap(true);
    return label;
}

// Installs the layout on the card's content widget, so call it once for a card. The margins are
// zeroed because a new layout on a widget otherwise takes the style's own.
QVBoxLayout* stack(Card& card, int spacing)
{
    auto* layout = new QVBoxLayout(card.content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

PartyPanel::PartyPanel(MacModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("partyPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(makeAutoDj());
    layout->addWidget(makeAnnouncement());
    layout->addWidget(makeStop());

    new ModelWatch({ &m_model }, [this] { refresh(); }, this);
    refresh();
}

QWidget* PartyPanel::makeAutoDj()
{
    auto* card = new Card(16);
    card->setObjectName(QStringLiteral("autoDjCard"));
    // The first word of each pair is the translated label; the second is the mode that goes to
    // setDJ() and that refresh() sets from dj(), so it must stay untranslated.
    m_dj = new SegmentedPicker({ { tr("Off"), "off" }, { tr("In order"), "order" }, { tr("Shuffle"), "shuffle" } });
    m_dj->setObjectName(QStringLiteral("autoDjPicker"));
    connect(m_dj, &SegmentedPicker::chosen, this, [this](const std::string& mode) { m_model.setDJ(mode); });
    QVBoxLayout* layout = stack(*card, 12);
    layout->addWidget(new IconLabel("wand.and.stars", tr("Auto DJ"), FontRole::headline, QFont::Normal,
                                    &Theme::primaryText));
    layout->addWidget(explanation(tr("Let the phones pick the next song from the pool by themselves.")));
    layout->addWidget(m_dj);
    return card;
}

QWidget* PartyPanel::makeAnnouncement()
{
    auto* card = new Card(16);
    card->setObjectName(QStringLiteral("announcementCard"));
    m_text = new RoundedTextField(tr("Dinner is ready!"));
    m_text->setObjectName(QStringLiteral("announcementField"));
    m_send = makeThemedButton(ThemedFace::Style::prominent, ThemedFace::Size::regular, tr("Send"));
    m_send->setObjectName(QStringLiteral("sendAnnouncementButton"));
    ButtonFace::edit<ThemedFace>(*m_send, [&](ThemedFace& face) { face.tint = &Theme::blue; });
    auto* entry = new QHBoxLayout;
    entry->setSpacing(8);
    entry->addWidget(m_text, 1);
    entry->addWidget(m_send);
    QVBoxLayout* layout = stack(*card, 12);
    layout->addWidget(new IconLabel("megaphone.fill", tr("Announcement"), FontRole::headline, QFont::Normal,
                                    &Theme::primaryText));
    layout->addWidget(explanation(tr("A short message shown on every phone for a few seconds.")));
    layout->addLayout(entry);
    connect(m_text, &RoundedTextField::textChanged, this, [this] { refresh(); });
    // Return does not look at whether Send is enabled: with a blank field send() still runs, and
    // the model decides.
    connect(m_text, &RoundedTextField::returnPressed, this, [this] { send(); });
    connect(m_send, &QPushButton::clicked, this, [this] { send(); });
    return card;
}

QWidget* PartyPanel::makeStop()
{
    auto* card = new Card(16);
    card->setObjectName(QStringLiteral("stopCard"));
    auto* stop = makeThemedButton(ThemedFace::Style::bordered, ThemedFace::Size::regular, tr("Stop all"));
    stop->setObjectName(QStringLiteral("stopAllButton"));
    ButtonFace::edit<ThemedFace>(*stop, [](ThemedFace& face) {
        face.tint = &Theme::red;
        face.ink = &Theme::red;
    });
    connect(stop, &QPushButton::clicked, this, [this] { m_model.stopAllSpeakers(); });
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(new IconLabel("speaker.slash.fill", tr("Stop all speakers"), FontRole::headline, QFont::Normal,
                                   &Theme::primaryText));
    texts->addWidget(explanation(tr("Silences every phone in the party at once.")));
    // The row is the content's layout itself, so stack() is not used. The texts take all spare
    // width and the button keeps its own at the far edge.
    auto* row = new QHBoxLayout(card->content());
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(texts, 1);
    row->addWidget(stop, 0, Qt::AlignVCenter);
    return card;
}

void PartyPanel::send()
{
    // As typed: the model trims and cuts it, and sends nothing when nothing is left.
    m_model.sendAnnouncement(m_text->text().toStdString());
    // The text has been handed over by now. Emptying the field changes it, so refresh() runs again
    // and disables Send.
    m_text->clear();
}

void PartyPanel::refresh()
{
    m_dj->setValue(m_model.dj());
    // Spaces and tabs only; a line break counts as something to send.
    m_send->setEnabled(!EcoRoom::isBlank(m_text->text().toStdString()));
}

} // namespace quillon
