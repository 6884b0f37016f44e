#pragma once
// The two ways the core touches a file: a block of bytes read at an offset,
// and a block written at an offset and flushed to the file at once.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "io/IoResult.h"

// Seeks, flushes, writes the bytes as one block and flushes them, so that a
// write the file refuses is reported for this block and no other.
[[nodiscard]] IoResult WriteBlock(std::FILE* stream, long offset, const std::uint8_t* bytes, std::size_t count);

// Seeks and reads `count` bytes; a file that ends first is IoStep::EndOfFile.
[[nodiscard]] IoResult ReadBlock(std::FILE* stream, long offset, std::uint8_t* bytes, std::size_t count);
