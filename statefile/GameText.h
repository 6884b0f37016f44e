#pragma once
// Member names are stored in the game's own text code: a character's 8-bit
// code plus 0x30, modulo 256. The byte 0 stands for no character.

constexpr unsigned char EncodeGameChar(unsigned char c)
{
    return c == 0 ? 0 : static_cast<unsigned char>(c + 0x30);
}

constexpr unsigned char DecodeGameChar(unsigned char b)
{
    return b == 0 ? 0 : static_cast<unsigned char>(b - 0x30);
}
