#pragma once
// Dialog units: the resolution-free measure of dialog templates. One
// horizontal unit is a quarter of the dialog font's average character width,
// one vertical unit an eighth of its height.

#include <QPoint>
#include <QRect>
#include <QSize>

class QFont;

struct DialogBaseUnits {
    int cx;  // average character width, in pixels
    int cy;  // character height, in pixels
};

DialogBaseUnits BaseUnitsOf(const QFont& font);

// The base units of the font that the templates' run-time pixel rectangles
// were laid out in. Rectangles in its pixels are scaled to the font in use.
inline constexpr DialogBaseUnits kTemplateFontBaseUnits{6, 13};

QRect DialogUnitsToPixels(const QRect& units, DialogBaseUnits base);
QRect TemplatePixelsToPixels(const QRect& templatePixels, DialogBaseUnits base);

// Where a minimised window draws its icon: centred, with integer division
// that truncates toward zero.
QPoint IconicIconOrigin(QSize client, QSize icon);
