#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;

namespace quillon {

// A widget whose own frames repaint nothing but itself. The toolkit repaints every widget under
// a region that changes, so a small animation over a translucent page would repaint the page's
// backdrop, scroll area and card at each frame.
//
// Painted the way any widget is, the layer keeps a copy of what was drawn beneath it. A frame
// asked for with refresh() puts that copy back and paints the content over it straight into the
// window's picture, without the toolkit's repaint: whatever else changes under the layer is
// repainted by the toolkit, which repaints the layer with it and so takes the copy afresh. A
// frame is painted the ordinary way when the layer has moved in its window or the window has
// changed size. The frames that the ticks of one animation beat ask for are painted together
// once the ticks have run, and a window gets them from us in one piece.
class OpaqueLayer : public QWidget {
    Q_OBJECT
public:
    // `paint` draws the layer's content, in the layer's coordinates.
    explicit OpaqueLayer(std::function<void(QPainter&)> paint, QWidget* parent = nullptr);

    // Repaints the content over the kept copy when it still holds, with the other layers asked
    // for in the same beat or event (see OnScreenTimer::afterTicks); else as update() does.
    void refresh();

    // How many times a copy of what lies beneath was taken, and how many frames were painted over
    // it (tests).
    int underlays() const { return m_underlays; }
    int frames() const { return m_frames; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the layer lies and what of it can be seen (a scroll area may show a part); a new pixel
    // ratio repaints the whole window, so it need not be here.
    struct Place {
        QPoint inWindow;
        QSize window;
        QSize size;
        QRect visible;
        bool operator==(const Place&) const = default;
    };

    // A layer to paint and what of it can be seen.
    struct Frame {
        OpaqueLayer* layer;
        QRegion visible;
    };

    // Paints the frames asked for since the last call.
    static void paintFrames();
    // Paints the frames of `layers`, which lie in window `top`.
    static void paintFrames(QWidget* top, const std::vector<Frame>& layers);
    bool kept(const QRegion& visible) const { return m_kept && place(visible) == m_place; }
    Place place(const QRegion& visible) const;
    // Keeps what the painter's device holds beneath the layer in `region`, when that device is
    // the window's own (not a picture somebody renders the window into).
    void keepUnderlay(const QPainter& painter, const QRegion& region);

    std::function<void(QPainter&)> m_paint;
    QImage m_underlay;
    Place m_place;
    bool m_kept = false; // m_underlay is what lies beneath at m_place
    int m_underlays = 0;
    int m_frames = 0;
};

} // namespace quillon
