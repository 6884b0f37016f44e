/*
 * Measures a font's base units and scales template rectangles by them, rounding to the nearest
 * pixel. The divisors 4 and 8 are the dialog units in one base unit across and down.
 */
#include "DialogUnits.h"

#include <QFont>
#include <QFontMetrics>

namespace {

// Rounds a * b / c to the nearest integer, as the dialog manager does.
int MulDiv(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    // Adding half the divisor with the product's sign rounds halves away from zero: 7 * 6 / 4
    // gives 44 / 4 = 11, and -7 gives -11.
    return static_cast<int>((product >= 0 ? product + c / 2 : product - c / 2) / c);
}

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font)
{
    const QFontMetrics metrics(font);
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // 52 letters over 26 is twice the average width; adding one before halving rounds it. An
    // advance of 340 gives 13, then 7.
    const int average = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    return {average, metrics.height()};
}

QRect DialogUnitsToPixels(const QRect& units, DialogBaseUnits base)
{
    const int left = MulDiv(units.left(), base.cx, 4);
    const int top = MulDiv(units.top(), base.cy, 8);
    const int width = MulDiv(units.width(), base.cx, 4);
    const int height = MulDiv(units.height(), base.cy, 8);
    return {left, top, width, height};
}

QRect TemplatePixelsToPixels(const QRect& px, DialogBaseUnits base)
{
    const DialogBaseUnits from = kTemplateFontBaseUnits;
    const int left = MulDiv(px.left(), base.cx, from.cx);
    const int top = MulDiv(px.top(), base.cy, from.cy);
    // Scales the edges, not the width, so neighbours still meet: from 6 to 7, spans 0-10 and 10-20
    // become 0-12 and 12-23.
    const int right = MulDiv(px.left() + px.width(), base.cx, from.cx);
    const int bottom = MulDiv(px.top() + px.height(), base.cy, from.cy);
    return {left, top, right - left, bottom - top};
}

QPoint IconicIconOrigin(QSize client, QSize icon)
{
    return {(client.width() - icon.width() + 1) / 2, (client.height() - icon.height() + 1) / 2};
}
