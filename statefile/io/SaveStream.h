#pragma once
// Where the party's bytes are read and written: a file stream, patched in
// place with each block flushed to the file at once, or bytes held in memory
// (a container's inner bytes, a running game's memory), read and written
// directly and never grown. A file stream converts to one, so the party's
// readers and writers take either.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "io/IoResult.h"

class SaveStream {
public:
    SaveStream(std::FILE* file) : file_(file) {}  // NOLINT: a file stream is one
    explicit SaveStream(std::vector<std::uint8_t>& bytes) : bytes_(&bytes) {}

    // `count` bytes at `offset`; a file or buffer that ends first is IoStep::EndOfFile.
    [[nodiscard]] IoResult Read(long offset, std::uint8_t* bytes, std::size_t count) const;
    // Writes `count` bytes at `offset`: to a file as one block, flushed before
    // and after (WriteBlock); into memory only where the bytes already are.
    [[nodiscard]] IoResult Write(long offset, const std::uint8_t* bytes, std::size_t count) const;
    // Makes what a file has taken durable (SyncFile); nothing to do in memory.
    [[nodiscard]] IoResult Sync() const;

    // The file stream, or nullptr for bytes in memory.
    std::FILE* File() const { return file_; }
    std::vector<std::uint8_t>* Memory() const { return bytes_; }

private:
    std::FILE* file_ = nullptr;
    std::vector<std::uint8_t>* bytes_ = nullptr;
};
