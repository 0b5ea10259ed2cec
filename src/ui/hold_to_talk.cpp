#include "ui/hold_to_talk.h"

#include "models/mac_model.h"
#include "ui/button_face.h"
#include "ui/hold_gesture.h"

namespace quillon {

HoldToTalk::HoldToTalk(MacModel& model, LabelArt art, QWidget* parent)
    : QPushButton(parent)
    , m_hold(new HoldGesture(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Held with the pointer only: Tab passes it by.
    setFocusPolicy(Qt::ClickFocus);
    // The press and its moves belong to the hold, never to the card around it.
    setAttribute(Qt::WA_NoMousePropagation);
    setArt(std::move(art));
    // A press that could not start talking asks again at every move.
    connect(m_hold, &HoldGesture::held, this, [&model] {
        if (!model.talking())
            model.setTalking(true);
    });
    // Holds only the model: the hold may end as the control is being destroyed.
    connect(m_hold, &HoldGesture::ended, this, [&model] { model.setTalking(false); });
}

bool HoldToTalk::held() const
{
    return m_hold->holding();
}

void HoldToTalk::setArt(LabelArt art)
{
    setAccessibleName(art.text);
    ButtonFace::set(*this, { LabelFace { std::move(art), true } });
}

LabelArt HoldToTalk::art() const
{
    return lookOf<LabelFace>(*this).art;
}

} // namespace quillon
