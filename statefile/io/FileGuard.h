#pragma once
// Whether a save may still be written: the file a path names, its size and
// its bytes, against what was opened.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "io/IoResult.h"
#include "io/Platform.h"

// Refuses a write once the path no longer names the file that was opened, or
// the file's size has changed: the edit would land in a file nobody sees, or
// past its end. Given the file's bytes as they were read, it also refuses a
// file that another program has written since (emulators take no lock): an
// edit built on the old bytes would put them back.
class FileGuard {
public:
    FileGuard() = default;
    FileGuard(std::string path, const FileIdentity& opened, std::vector<std::uint8_t> bytes = {})
        : path_(std::move(path)), opened_(opened), bytes_(std::move(bytes))
    {
    }

    // The path still names the open file, of the same size.
    [[nodiscard]] IoResult Check(std::FILE* stream) const;
    // That, and the file holds the bytes that were read (where they were given).
    [[nodiscard]] IoResult CheckUnchanged(std::FILE* stream) const;
    // After a write: the file as it is now is the one to check for.
    void Reset(const FileIdentity& opened, std::vector<std::uint8_t> bytes)
    {
        opened_ = opened;
        if (!bytes_.empty())
            bytes_ = std::move(bytes);
    }
    // Whether the file at the path is still the one that was read, with the
    // same bytes: what a program watching the file asks when it hears of a
    // change (its own writes leave the guard in step).
    [[nodiscard]] IoResult CheckPath() const;
    // This program wrote `count` bytes at `offset`: the file is expected to
    // hold them now.
    void Expect(long offset, const std::uint8_t* bytes, std::size_t count);
    // Takes the file's identity and bytes as the stream holds them now.
    [[nodiscard]] IoResult Refresh(std::FILE* stream);
    const std::string& Path() const { return path_; }
    bool HoldsBytes() const { return !bytes_.empty(); }

private:
    std::string path_;
    FileIdentity opened_;
    std::vector<std::uint8_t> bytes_;
};
