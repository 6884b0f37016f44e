/*
 * Prints the lines of the core's edits to a stream and makes text fit for a terminal. Names are
 * first turned into UTF-8 and then take the same path as other text, through ShownText, which
 * copies printable characters and writes the rest as \x and two hex digits.
 */
#include "PartyEdits.h"

#include "game/GameText.h"

EditsApplied ApplyEdits(PartyData& party, SaveStream stream, const std::vector<PartyEdit>& edits, int member,
                        std::ostream& out)
{
    // The last argument is a callable, not a stream, so this picks the core's overload and does
    // not call itself.
    return ApplyEdits(party, stream, edits, member, [&out](const std::string& line) { out << ShownText(line) << "\n"; });
}

std::string ShownName(const std::string& name)
{
    return ShownText(NameToUtf8(name));
}

std::string ShownText(const std::string& utf8)
{
    static const char kHex[] = "0123456789abcdef";
    auto escape = [](std::string& out, unsigned char b) {
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    };
    auto continuation = [&utf8](std::size_t i) {
        // The bound makes a sequence cut off by the end of the text count as broken.
        return i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80;
    };
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The length comes from the lead byte; 0 marks a byte that cannot lead, such as a stray
        // continuation byte, C0, C1 or anything above F4.
        const std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 && b >= 0xC2 ? 2 : (b >> 4) == 0xE ? 3
                                                : (b >> 3) == 0x1E && b <= 0xF4    ? 4
                                                                                   : 0;
        bool whole = length > 0;
        for (std::size_t k = 1; k < length && whole; ++k)
            whole = continuation(i + k);
        // C1 controls are U+0080 to U+009F: C2 80 to C2 9F.
        const bool control = b < 0x20 || b == 0x7F ||
                             (length == 2 && b == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) < 0xA0);
        if (!whole || control) {
            // A broken sequence gives up only its first byte, and reading resumes at the next: E3
            // 41 comes out as \xe3A.
            for (std::size_t k = 0; k < (whole ? length : 1); ++k)
                escape(out, static_cast<unsigned char>(utf8[i + k]));
            i += whole ? length : 1;
            continue;
        }
        out.append(utf8, i, length);
        i += length;
    }
    return out;
}
