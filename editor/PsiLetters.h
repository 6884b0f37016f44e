#pragma once
// The PSI letters α β γ Σ Ω, which names take and few keyboards type: offered
// on the context menu of every field that holds a name.

#include <QStringList>

#include "game/GameText.h"

inline QStringList PsiLetters()
{
    QStringList letters;
    for (const GameGlyph& g : kPsiLetters)
        letters << QString::fromUtf8(g.utf8);
    return letters;
}
