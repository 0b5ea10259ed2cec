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
// copy back itself instead. The copy is taken again when the layer has moved in its window, the
// window has changed size or pixel ratio, or its parent was repainted since the last copy (so
// something beneath may have changed): the layer is then repainted once more the ordinary way.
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
    bool m_framed = false;    // the window shows a frame put over the kept copy
    QPointer<QWidget> m_watched;
    int m_underlays = 0;
};

} // namespace quillon
