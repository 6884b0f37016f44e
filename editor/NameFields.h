#pragma once
// What every field that holds a name shares: the characters it takes, and
// the PSI letters α β γ Σ Ω, which few keyboards type, offered on its
// context menu.

#include <algorithm>
#include <cstdint>
#include <string>

#include <QStringList>

#include "game/GameText.h"

inline QStringList PsiLetters()
{
    QStringList letters;
    for (const GameGlyph& g : kPsiLetters)
        letters << QString::fromUtf8(g.utf8);
    return letters;
}

// Why `text` cannot be typed into a name field whose text as read is the
// `length` bytes `held`: a character the game does not draw, or a ¤ with no
// byte of the name as read left to stand for. Empty when it can.
inline std::string RefusedInName(const std::string& text, const std::uint8_t* held, int length)
{
    for (const char c : text) {
        if (c != kNamePlaceholder && !InGameAlphabet(c))
            return "\u201C" + NameToUtf8(std::string(1, c)) + "\u201D is not a character the game draws in a name.";
    }
    if (std::count(text.begin(), text.end(), kNamePlaceholder) > (held ? PlaceholderCountIn(held, length) : 0))
        return NameToUtf8(std::string(1, kNamePlaceholder)) +
               " stands for a byte of the name as read that is no character; it cannot be typed.";
    return {};
}
