#pragma once
// Member names in the game's own alphabet: the byte its font draws for each
// character. Most characters are stored as their code plus 0x30, but nine sit
// elsewhere in the font, three (" ` \) have no glyph, and the game draws
// nothing below 0x50; bytes 0x00 to 0x1F are its text control codes. The byte
// 0 stands for no character: it ends and pads a name.

#include <cstdint>
#include <string>

#include "Layout.h"

struct GameGlyph {
    char character;
    std::uint8_t byte;
};

// clang-format off
// The characters that do not sit at their code plus 0x30.
inline constexpr GameGlyph kMovedGlyphs[] = {
    {'&', 0x52}, {'{', 0x53}, {'}', 0x56}, {'~', 0x8B}, {'^', 0x8C},
    {'[', 0x8D}, {']', 0x8E}, {'#', 0x8F}, {'_', 0x90},
};
// clang-format on
inline constexpr const char kGlyphless[] = "\"`\\";

// What a byte with no character in the alphabet shows as. It is not in the
// alphabet itself, so it is never typed as a name of the user's own.
inline constexpr char kNamePlaceholder = '\xA4';  // the currency sign, ¤

// Whether the game has a glyph for this character (0 is not one).
constexpr bool InGameAlphabet(char c)
{
    if (c < 0x20 || c > 0x7E)
        return false;
    for (const char* g = kGlyphless; *g; ++g) {
        if (*g == c)
            return false;
    }
    return true;
}

// The byte for a character. A character outside the alphabet, which callers
// refuse before writing, falls back to its code plus 0x30 modulo 256.
constexpr std::uint8_t EncodeGameChar(char c)
{
    if (c == 0)
        return 0;
    for (const GameGlyph& g : kMovedGlyphs) {
        if (g.character == c)
            return g.byte;
    }
    return static_cast<std::uint8_t>(static_cast<unsigned char>(c) + 0x30);
}

// The character for a byte: 0 for 0, kNamePlaceholder for a byte that no
// character of the alphabet is stored as.
constexpr char DecodeGameChar(std::uint8_t b)
{
    if (b == 0)
        return 0;
    for (const GameGlyph& g : kMovedGlyphs) {
        if (g.byte == b)
            return g.character;
    }
    const int c = b - 0x30;
    if (c >= 0x20 && c <= 0x7E && InGameAlphabet(static_cast<char>(c)) && EncodeGameChar(static_cast<char>(c)) == b)
        return static_cast<char>(c);
    return kNamePlaceholder;
}

// A name's bytes as the form shows them: up to the first 0, each byte with no
// character as the placeholder.
inline std::string DecodeName(const std::uint8_t* bytes)
{
    std::string name;
    for (int c = 0; c < kNameLength && bytes[c] != 0; ++c)
        name += DecodeGameChar(bytes[c]);
    return name;
}

// The five bytes for a name typed as `text` (at most five characters, padded
// with 0) over the five bytes the file holds now: unchanged text keeps those
// bytes exactly, and a placeholder keeps the byte at its own position.
inline void EncodeName(const std::string& text, const std::uint8_t (&held)[kNameLength], std::uint8_t (&out)[kNameLength])
{
    const std::string shown = DecodeName(held);
    for (int i = 0; i < kNameLength; ++i) {
        const char c = i < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(i)] : 0;
        out[i] = text == shown ? held[i] : c == kNamePlaceholder ? held[i] : EncodeGameChar(c);
    }
}

static_assert(EncodeGameChar('A') == 0x71 && EncodeGameChar('b') == 0x92 && EncodeGameChar(' ') == 0x50);
static_assert(DecodeGameChar(0x71) == 'A' && DecodeGameChar(0x56) == '}' && DecodeGameChar(0xAB) == kNamePlaceholder);
