#pragma once
// Whether a save may still be written: the file a path names, its size and
// its bytes, against what was opened.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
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
    // What the guard keeps of the file's bytes: those a write patches in place
    // (this program's writes kept in step, see Expect), or a digest of them
    // all (zlib's CRC-32 and Adler-32), for a file written whole. Where the
    // bytes kept are a part of the file, its time of last change is kept
    // too: a change elsewhere in it is noticed without reading it all.
    enum class Keep { Bytes, Digest };

    FileGuard() = default;
    // `bytes` are the file's from offset `keptFrom` on.
    FileGuard(std::string path, const FileIdentity& opened, std::vector<std::uint8_t> bytes = {},
              Keep keep = Keep::Bytes, long keptFrom = 0);

    // The path still names the open file, of the same size.
    [[nodiscard]] IoResult Check(std::FILE* stream) const;
    // That, and the file holds the bytes that were read (where they were given).
    [[nodiscard]] IoResult CheckUnchanged(std::FILE* stream) const;
    // The same for the file after another name took its place: `swappedOut`
    // must name the open file, unchanged.
    [[nodiscard]] IoResult CheckSwappedOut(std::FILE* stream, const char* swappedOut) const;
    // After a write: the file as it is now, `bytes`, is the one to check for.
    void Reset(const FileIdentity& opened, const std::vector<std::uint8_t>& bytes);
    // Whether the file at the path is still the one that was read, with the
    // same bytes: what a program watching the file asks when it hears of a
    // change (its own writes leave the guard in step).
    [[nodiscard]] IoResult CheckPath() const;
    // This program wrote `count` bytes at `offset`: the file is expected to
    // hold them now (kept bytes only).
    void Expect(long offset, const std::uint8_t* bytes, std::size_t count);
    // Takes the file's identity and bytes as the stream holds them now.
    [[nodiscard]] IoResult Refresh(std::FILE* stream);
    // After an edit's last sync: the path must still name the file the edit
    // went into, and the file hold what was there with this program's
    // writes (else a failure whose `landed` says where the edit is); then
    // the file as it is is the one known.
    [[nodiscard]] IoResult AfterWrite(std::FILE* stream);
    const std::string& Path() const { return path_; }

    // What must be done before the first byte of the file is written (a
    // backup of it as it is); its failure stops the write.
    void OnFirstWrite(std::function<IoResult()> first) { first_ = std::move(first); }
    // Runs it before the first write, once: every writer calls this.
    [[nodiscard]] IoResult BeforeWrite();

private:
    struct Digest {
        std::uint32_t crc = 0, adler = 0;
        bool operator==(const Digest&) const = default;
    };
    // Check, for the file at `path`; the open file's identity in `seen`.
    IoResult CheckNamed(std::FILE* stream, const char* path, FileIdentity* seen = nullptr) const;
    // Whether the bytes of a file written whole need not be read to know
    // them unchanged: nothing of the file has changed since it was opened
    // (its change time, which no program sets, is the same), and that time
    // was well before the bytes were read, so that no change could share it.
    bool Settled(const FileIdentity& now) const;
    // Reads the kept bytes (or, for a digest, all the stream's) in pieces:
    // whether they are as kept (or have the kept digest); the digest found, in `found`.
    IoResult Compare(std::FILE* stream, Digest* found = nullptr) const;
    // Whether the kept bytes are a part of the file only, so that its time counts.
    bool Timed() const;
    // Whether the file's time, `now`, is the one known; a write of this
    // program's since (Expect) makes `now` the one known.
    bool SameTime(const FileIdentity& now) const;
    static Digest DigestOf(const std::uint8_t* bytes, std::size_t size, Digest from = Start());
    static Digest Start();

    std::string path_;
    FileIdentity opened_;
    bool watched_ = false;  // whether bytes or a digest were given
    Keep keep_ = Keep::Bytes;
    std::vector<std::uint8_t> bytes_;
    long keptFrom_ = 0;
    // This program wrote the file since its time was last taken: the next
    // look takes the time the file has then as its own.
    mutable bool ownWrite_ = false;
    mutable long long modified_ = 0;
    Digest digest_;
    long long readAt_ = 0;  // when the bytes were handed over, on ChangeClock()
    std::function<IoResult()> first_;
};
