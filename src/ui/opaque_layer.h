#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QPainter;

namespace quillon {

// A widget whose own frames repaint nothing but itself. The toolkit repaints every widget under
// a region that changes, so a small animation over a translucent page would repaint the page's
// backdrop, scroll area and card at each frame.
//
// Painted the way any widget is, the layer keeps a copy of what was drawn beneath it. A frame
// asked for with refresh() then marks the layer opaque for that one repaint, and it puts the
// copy back itself instead. Any other repaint of the layer takes the copy afresh where it
// repaints; a frame is painted the ordinary way when the layer has moved in its window or the
// window has changed size, and once more after it when its parent was repainted along with it
// (something beneath may have changed).
class OpaqueLayer : public QWidget {
    Q_OBJECT
public:
    // `paint` draws the layer's content, in the layer's coordinates.
    explicit OpaqueLayer(std::function<void(QPainter&)> paint, QWidget* parent = nullptr);

    // Repaints the content: at once and alone over the kept copy when it still holds, else as
    // update() does.
    void refresh();

    // How many times a copy of what lies beneath was taken (tests).
    int underlays() const { return m_underlays; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the layer lies; a new pixel ratio repaints the whole window, so it need not be here.
    struct Place {
        QPoint inWindow;
        QSize window;
        QSize size;
        bool operator==(const Place&) const = default;
    };

    Place place() const;
    void watchParent();
    void setFrame(bool frame);
    // Keeps what the painter's device holds beneath the layer in `region`, when that device is
    // the window's own (not a picture somebody renders the window into).
    void keepUnderlay(const QPainter& painter, const QRegion& region);

    std::function<void(QPainter&)> m_paint;
    QImage m_underlay;
    Place m_place;
    bool m_kept = false;      // m_underlay is what lies beneath at m_place
    bool m_frame = false;     // opaque for the repaint under way
    QPointer<QWidget> m_watched;
    int m_underlays = 0;
};

} // namespace quillon
