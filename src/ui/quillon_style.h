#pragma once

#include "ui/button_face.h"

#include <QProxyStyle>

namespace quillon {

// The application's one style for buttons, switches and sliders: push buttons in the faces of the
// kit (ButtonFace), every check box as an on/off switch of the small control size, every
// horizontal slider as a track filled with the accent up to a round white knob (smaller on a widget
// with Qt::WA_MacSmallSize, Qt's mark of the small control size). Everything else is the base
// style's. Theme colours are read at paint time.
class QuillonStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Makes it the application's style.
    static void install();

    // The one painter of a button face, for buttons and for the rows of item views, which draw
    // theirs without widgets. `state` tells enabled, pressed (sunken) and under the pointer.
    static void drawFace(QPainter& painter, const QRectF& box, const ButtonFace& face, const QString& text,
                         State state);
    static QSize faceSize(const ButtonFace& face, const QString& text);
    // What painting applies to the whole of a plain label button in `state`.
    static qreal labelOpacity(const LabelFace& face, State state);
    static qreal labelOpacity(const QAbstractButton& button);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
};

} // namespace quillon
