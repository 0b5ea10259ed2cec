#pragma once

#include "ui/label_art.h"

#include <QWidget>

namespace quillon {

class HoldGesture;
class MacModel;

// The hold-to-talk control: not a button but a press held down. The press, and every move of
// the pointer while held, starts talking when the model is not talking at that moment; letting
// go stops it, wherever the pointer is. Anything that ends the hold without a release (the
// control or its window hidden, a popup or another window taking the pointer, the control
// disabled or destroyed, a release that went elsewhere) counts as the release, so the
// microphone never stays open behind the user's back.
class HoldToTalk : public QWidget {
    Q_OBJECT
public:
    HoldToTalk(MacModel& model, LabelArt art, QWidget* parent = nullptr);

    void setArt(LabelArt art);
    const LabelArt& art() const { return m_art; }
    bool held() const;

    QSize sizeHint() const override { return m_art.sizeHint(); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LabelArt m_art;
    HoldGesture* m_hold; // a child
};

} // namespace quillon
