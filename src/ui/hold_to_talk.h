#pragma once

#include "ui/label_art.h"

#include <QPushButton>

namespace quillon {

class HoldGesture;
class MacModel;

// The hold-to-talk control: a press held down rather than a click. The press, and every move of
// the pointer while held, starts talking when the model is not talking at that moment; letting
// go stops it, wherever the pointer is. Anything that ends the hold without a release (the
// control or its window hidden, a popup or another window taking the pointer, the control
// disabled or destroyed, a release that went elsewhere) counts as the release, so the
// microphone never stays open behind the user's back. The style draws its label, never dimmed.
class HoldToTalk : public QPushButton {
    Q_OBJECT
public:
    HoldToTalk(MacModel& model, LabelArt art, QWidget* parent = nullptr);

    void setArt(LabelArt art);
    LabelArt art() const;
    bool held() const;

private:
    HoldGesture* m_hold; // a child
};

} // namespace quillon
