/*
 * Converts names between 8-bit text and UTF-8, and words a refused character for a message.
 * NameToUtf8 looks codes up in kNameCodePage, and NameFromUtf8 searches the same table backwards,
 * so the two agree on each character. A character that NameFromUtf8 refuses comes out in the form
 * CharacterWithCodePoint expects: one whole character, or a single byte when the UTF-8 is broken.
 */
#include "game/GameText.h"

#include <cstdio>

namespace {

// The code points of Windows-1253 for the characters that names use; every
// other code stands for itself, as in Latin-1.
constexpr char16_t CodePoint(unsigned char c)
{
    switch (c) {
    case 0xE1: return u'\u03B1';
    case 0xE2: return u'\u03B2';
    case 0xE3: return u'\u03B3';
    case 0xD3: return u'\u03A3';
    case 0xD9: return u'\u03A9';
    default: return c;
    }
}

}  // namespace

// The index is the 8-bit code, so the 32 rows of eight must stay in sequence.
const char16_t kNameCodePage[256] = {
#define ROW(n) CodePoint(n), CodePoint(n + 1), CodePoint(n + 2), CodePoint(n + 3), CodePoint(n + 4), CodePoint(n + 5), \
               CodePoint(n + 6), CodePoint(n + 7)
    ROW(0x00), ROW(0x08), ROW(0x10), ROW(0x18), ROW(0x20), ROW(0x28), ROW(0x30), ROW(0x38),
    ROW(0x40), ROW(0x48), ROW(0x50), ROW(0x58), ROW(0x60), ROW(0x68), ROW(0x70), ROW(0x78),
    ROW(0x80), ROW(0x88), ROW(0x90), ROW(0x98), ROW(0xA0), ROW(0xA8), ROW(0xB0), ROW(0xB8),
    ROW(0xC0), ROW(0xC8), ROW(0xD0), ROW(0xD8), ROW(0xE0), ROW(0xE8), ROW(0xF0), ROW(0xF8),
#undef ROW
};

std::string NameToUtf8(const std::string& name)
{
    std::string out;
    for (const char c : name) {
        // char may be signed; without the cast a code such as 0xE1 could become a negative index.
        const char16_t u = kNameCodePage[static_cast<unsigned char>(c)];
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            // For α, U+03B1, the upper bits 0x0E give 0xCE and the low six bits 0x31 give 0xB1.
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::optional<std::string> NameFromUtf8(const std::string& utf8, std::string* refused)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        // One character: its code point, from one to four bytes.
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        char32_t u = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        // Refuses a character cut off by the end of the text, before the loop reads its bytes, and
        // a continuation byte standing where a character should start.
        bool valid = i + length <= utf8.size() && (length > 1 || b < 0x80);
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            u = (u << 6) | (next & 0x3F);
        }
        // The shortest form only: an overlong one (C1 B8 for "x") is no character.
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && u >= kLeast[length] && u <= 0x10FFFF;
        // Broken UTF-8 yields just its first byte, which CharacterWithCodePoint then reports as a
        // byte.
        const std::string character = utf8.substr(i, valid ? length : 1);
        i += valid ? length : 1;

        int code = -1;
        // Starts at 1 because the byte 0 ends a name and can't be part of it.
        for (int c = 1; valid && c < 256 && code < 0; ++c) {
            // The placeholder passes although it is outside the alphabet; EncodeText later checks
            // that a held byte exists for it.
            if (kNameCodePage[c] == u && (InGameAlphabet(static_cast<char>(c)) || c == 0xA4))
                code = c;
        }
        if (code < 0) {
            if (refused)
                *refused = character;
            return std::nullopt;
        }
        out += static_cast<char>(code);
    }
    return out;
}

std::string CharacterWithCodePoint(const std::string& utf8)
{
    const auto byte = [&utf8](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    if (utf8.empty())
        return "nothing";
    // 0 marks a byte that can't start a character.
    const std::size_t length = byte(0) < 0x80 ? 1 : byte(0) >= 0xF0 ? 4 : byte(0) >= 0xE0 ? 3 : byte(0) >= 0xC0 ? 2 : 0;
    char text[16];
    if (length == 0 || utf8.size() != length) {
        std::snprintf(text, sizeof text, "0x%02X", byte(0));
        return std::string("the byte ") + text + ", which is no UTF-8";
    }
    char32_t u = length == 1 ? byte(0) : length == 2 ? byte(0) & 0x1F : length == 3 ? byte(0) & 0x0F : byte(0) & 0x07;
    // Each further byte adds six bits: F0 9F 98 80 goes from 0 to 0x1F, 0x7D8 and 0x1F600.
    for (std::size_t k = 1; k < length; ++k)
        u = (u << 6) | (byte(k) & 0x3F);
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(u));
    // A control character is named only by its code point.
    if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
        return text;
    return "\u201C" + utf8 + "\u201D (" + text + ")";
}
