#pragma once
// Member names in the glyphs the game draws. A name byte b draws font glyph
// (b - 0x50) & 0x7F; the font holds ASCII from 0x50 on, so most characters are
// stored as their code plus 0x30. Only the characters whose glyph the game's
// own text is known to show are in the alphabet: letters, digits, the space,
// ! $ % ' ( ) * + , - . / : ; < = > ?, and the PSI letters α β γ Σ Ω at 0x8B
// to 0x8F (where ASCII would put ~ ^ [ ] #, which the game never draws).
// Every other byte stands for nothing the editor can name: it shows as ¤ and
// is kept. The byte 0 ends and pads a name.
//
// Names are 8-bit text here, in the Windows-1253 (Greek) code page: ASCII,
// ¤ at 0xA4 as in Latin-1, and the Greek letters at their own codes.

#include <cstdint>
#include <optional>
#include <string>

#include "game/Layout.h"

struct GameGlyph {
    char character;     // in Windows-1253
    std::uint8_t byte;  // what the game stores
    const char* utf8;
};

// clang-format off
// The PSI letters: the characters of the alphabet outside ASCII.
inline constexpr GameGlyph kPsiLetters[] = {
    {'\xE1', 0x8B, "\u03B1"},  // α
    {'\xE2', 0x8C, "\u03B2"},  // β
    {'\xE3', 0x8D, "\u03B3"},  // γ
    {'\xD3', 0x8E, "\u03A3"},  // Σ
    {'\xD9', 0x8F, "\u03A9"},  // Ω
};
// clang-format on
inline constexpr const char kAsciiPunctuation[] = " !$%'()*+,-./:;<=>?";

// What a byte with no character in the alphabet shows as. It is not in the
// alphabet itself: it stands only where the name as read has such a byte.
inline constexpr char kNamePlaceholder = '\xA4';  // ¤
inline constexpr const char kNamePlaceholderUtf8[] = "\u00A4";

// Whether the game is known to draw this character (0 is not one).
constexpr bool InGameAlphabet(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    for (const char* p = kAsciiPunctuation; *p; ++p) {
        if (*p == c)
            return true;
    }
    for (const GameGlyph& g : kPsiLetters) {
        if (g.character == c)
            return true;
    }
    return false;
}

// The byte for a character. A character outside the alphabet, which callers
// refuse before writing, falls back to its code plus 0x30 modulo 256.
constexpr std::uint8_t EncodeGameChar(char c)
{
    if (c == 0)
        return 0;
    for (const GameGlyph& g : kPsiLetters) {
        if (g.character == c)
            return g.byte;
    }
    return static_cast<std::uint8_t>(static_cast<unsigned char>(c) + 0x30);
}

// The byte the game draws `b` as: b and b ^ 0x80 draw the same glyph, font
// glyph (b - 0x50) & 0x7F, except 0x20, 0x22 and 0x2F, which draw fixed tiles
// of the window (and are kept as they are).
constexpr std::uint8_t DrawnAs(std::uint8_t b)
{
    if (b == 0 || b == 0x20 || b == 0x22 || b == 0x2F)
        return b;
    return static_cast<std::uint8_t>(0x50 + ((b - 0x50) & 0x7F));
}

// The character the game draws for a byte: 0 for 0, kNamePlaceholder for a
// byte that draws no character of the alphabet. A byte that draws the same
// glyph as another (0xD1 as 0x51, "!") shows that glyph's character; the
// byte itself is kept while the text is not edited (see EncodeText).
constexpr char DecodeGameChar(std::uint8_t raw)
{
    if (raw == 0)
        return 0;
    if (raw == 0x20 || raw == 0x22 || raw == 0x2F)
        return kNamePlaceholder;  // a window tile, no character
    const std::uint8_t b = DrawnAs(raw);
    for (const GameGlyph& g : kPsiLetters) {
        if (g.byte == b)
            return g.character;
    }
    const int c = b - 0x30;
    if (c > 0 && c < 0x7F && InGameAlphabet(static_cast<char>(c)))
        return static_cast<char>(c);
    return kNamePlaceholder;
}

// A text field's bytes as the form shows them: up to the first 0 (or the
// field's end), each byte with no character as the placeholder.
inline std::string DecodeText(const std::uint8_t* bytes, int length)
{
    std::string text;
    for (int c = 0; c < length && bytes[c] != 0; ++c)
        text += DecodeGameChar(bytes[c]);
    return text;
}

inline std::string DecodeName(const std::uint8_t* bytes)
{
    return DecodeText(bytes, kNameLength);
}

// How many placeholders a text as read shows: the most an edit of it may hold.
inline int PlaceholderCountIn(const std::uint8_t* held, int length)
{
    int count = 0;
    for (const char c : DecodeText(held, length))
        count += c == kNamePlaceholder;
    return count;
}

inline int PlaceholderCount(const std::uint8_t (&held)[kNameLength])
{
    return PlaceholderCountIn(held, kNameLength);
}

// The `length` bytes for a text typed as `text` (at most `length`
// characters, padded with 0) over the bytes the file holds now. Unchanged
// text keeps those bytes exactly; otherwise the k-th placeholder of the text
// takes the byte of the k-th placeholder of the text as read. Returns false,
// writing nothing, when the text is too long or has more placeholders than
// the text as read.
inline bool EncodeText(const std::string& text, const std::uint8_t* held, int length, std::uint8_t* out)
{
    if (static_cast<int>(text.size()) > length)
        return false;
    if (text == DecodeText(held, length)) {
        for (int i = 0; i < length; ++i)
            out[i] = held[i];
        return true;
    }
    std::string unknown;
    for (int i = 0; i < length && held[i] != 0; ++i) {
        if (DecodeGameChar(held[i]) == kNamePlaceholder)
            unknown += static_cast<char>(held[i]);
    }
    std::string encoded(static_cast<std::size_t>(length), '\0');
    std::size_t used = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kNamePlaceholder) {
            if (used == unknown.size())
                return false;
            encoded[i] = unknown[used++];
        } else {
            encoded[i] = static_cast<char>(EncodeGameChar(text[i]));
        }
    }
    for (int i = 0; i < length; ++i)
        out[i] = static_cast<std::uint8_t>(encoded[static_cast<std::size_t>(i)]);
    return true;
}

inline bool EncodeName(const std::string& text, const std::uint8_t (&held)[kNameLength], std::uint8_t (&out)[kNameLength])
{
    return EncodeText(text.substr(0, kNameLength), held, kNameLength, out);
}

// A name as UTF-8, and back: nothing when the text has a character that is
// neither in the alphabet nor the placeholder, with that character (as UTF-8)
// in `refused`.
std::string NameToUtf8(const std::string& name);
std::optional<std::string> NameFromUtf8(const std::string& utf8, std::string* refused = nullptr);
// One character as UTF-8, quoted and named by its code point, for a message:
// "“😀” (U+1F600)"; a byte that is no UTF-8 as "the byte 0xFF".
std::string CharacterWithCodePoint(const std::string& utf8);

// The 8-bit code page names are kept in, as Unicode code points: a dialog's
// name field shows and takes its text through it.
extern const char16_t kNameCodePage[256];

static_assert(EncodeGameChar('A') == 0x71 && EncodeGameChar('b') == 0x92 && EncodeGameChar(' ') == 0x50);
static_assert(DecodeGameChar(0x71) == 'A' && DecodeGameChar(0x8B) == '\xE1' && DecodeGameChar(0xAB) == kNamePlaceholder);
static_assert(DecodeGameChar(0xD1) == '!' && DecodeGameChar(0xF1) == 'A' && DecodeGameChar(0x0B) == '\xE1');
static_assert(DecodeGameChar(0x20) == kNamePlaceholder && DecodeGameChar(0x22) == kNamePlaceholder &&
              DecodeGameChar(0x2F) == kNamePlaceholder);
