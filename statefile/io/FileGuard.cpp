/*
 * Decides whether a write to an open file may go ahead by comparing what was recorded at opening
 * with what is there now: device and inode first, then size, then contents. The checks pass when
 * the identity is unknown, and contents are compared only if some were given at construction.
 * After the program's own writes the record has to be brought along through Expect, Reset or
 * Refresh, or the next content check would take them for another program's. An action set for the
 * first write runs from BeforeWrite until it has succeeded once.
 */
#include "io/FileGuard.h"

#include <algorithm>
#include <memory>

#include <zlib.h>

#include "io/StreamIo.h"

namespace {

constexpr std::size_t kPiece = 1u << 20;  // read a megabyte at a time, not the whole file

}  // namespace

// No bytes means no content check, so a file of length zero is guarded by identity and size alone.
FileGuard::FileGuard(std::string path, const FileIdentity& opened, std::vector<std::uint8_t> bytes, Keep keep)
    : path_(std::move(path)), opened_(opened), watched_(!bytes.empty()), keep_(keep)
{
    if (keep_ == Keep::Digest)
        digest_ = DigestOf(bytes.data(), bytes.size());
    else
        bytes_ = std::move(bytes);
}

FileGuard::Digest FileGuard::Start()
{
    // Adler-32 starts at 1, so a zeroed Digest is no valid start.
    return {static_cast<std::uint32_t>(crc32(0, Z_NULL, 0)), static_cast<std::uint32_t>(adler32(0, Z_NULL, 0))};
}

FileGuard::Digest FileGuard::DigestOf(const std::uint8_t* bytes, std::size_t size, Digest from)
{
    // Each piece continues from the last checksum, so the result is that of one call over the
    // whole, and Compare can feed a file in parts. A piece also fits zlib's uInt length.
    for (std::size_t at = 0; at < size; at += kPiece) {
        const auto n = static_cast<uInt>(std::min(kPiece, size - at));
        from.crc = static_cast<std::uint32_t>(crc32(from.crc, bytes + at, n));
        from.adler = static_cast<std::uint32_t>(adler32(from.adler, bytes + at, n));
    }
    return from;
}

IoResult FileGuard::Check(std::FILE* stream) const
{
    if (!opened_.known)
        return {};
    FileIdentity named, open;
    if (!IdentityOfPath(path_.c_str(), named))
        return FailedAt(IoStep::Replaced);  // ENOENT: deleted, or renamed away
    // Inode numbers are unique only within one device, so both must match. The 0 says that no
    // system call failed.
    if (named.device != opened_.device || named.inode != opened_.inode)
        return {IoStep::Replaced, 0};
    if (!IdentityOf(stream, open))
        return FailedAt(IoStep::Resized);
    if (open.size != opened_.size)
        return {IoStep::Resized, 0};
    return {};
}

IoResult FileGuard::Compare(std::FILE* stream, Digest* found) const
{
    const auto size = static_cast<std::size_t>(opened_.size);
    std::vector<std::uint8_t> piece(std::min(kPiece, size));
    Digest digest = Start();
    // Kept bytes of another length are already a difference; starting with false also keeps
    // std::equal from reading past the end of bytes_.
    bool same = keep_ == Keep::Digest || bytes_.size() == size;
    for (std::size_t at = 0; at < size; at += kPiece) {
        const std::size_t n = std::min(kPiece, size - at);
        if (const IoResult read = ReadBlock(stream, static_cast<long>(at), piece.data(), n); !read)
            return read.failed == IoStep::EndOfFile ? IoResult{IoStep::Resized, 0} : read;
        if (keep_ == Keep::Digest || found)
            digest = DigestOf(piece.data(), n, digest);
        else if (same)
            same = std::equal(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n),
                              bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Stored before the comparison below: Refresh passes digest_ itself, which then equals what
    // was just read, so taking a new digest does not come back as Changed.
    if (found)
        *found = digest;
    if (keep_ == Keep::Digest)
        same = digest == digest_;
    return same ? IoResult{} : IoResult{IoStep::Changed, 0};
}

IoResult FileGuard::CheckUnchanged(std::FILE* stream) const
{
    if (const IoResult same = Check(stream); !same)
        return same;
    // A stream with no file behind it has nothing another program could change.
    return watched_ && opened_.known ? Compare(stream) : IoResult{};
}

void FileGuard::Reset(const FileIdentity& opened, const std::vector<std::uint8_t>& bytes)
{
    opened_ = opened;
    // watched_ is fixed at construction, so bytes given here do not start a content check.
    if (!watched_)
        return;
    if (keep_ == Keep::Digest)
        digest_ = DigestOf(bytes.data(), bytes.size());
    else
        bytes_ = bytes;
}

void FileGuard::Expect(long offset, const std::uint8_t* bytes, std::size_t count)
{
    // A range that does not fit is ignored whole: with 100 bytes kept, 4 at offset 98 would end at
    // 102.
    if (keep_ != Keep::Bytes || offset < 0 || static_cast<std::size_t>(offset) + count > bytes_.size())
        return;
    std::copy(bytes, bytes + count, bytes_.begin() + offset);
}

IoResult FileGuard::CheckPath() const
{
    if (!opened_.known)
        return {};
    FileIdentity named;
    if (!IdentityOfPath(path_.c_str(), named))
        return FailedAt(IoStep::Replaced);
    if (named.device != opened_.device || named.inode != opened_.inode)
        return {IoStep::Replaced, 0};
    if (named.size != opened_.size)
        return {IoStep::Resized, 0};
    if (!watched_)
        return {};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenSaveStream(path_.c_str(), false), &std::fclose);
    if (!file)
        return FailedAt(IoStep::Read);
    return Compare(file.get());
}

IoResult FileGuard::Refresh(std::FILE* stream)
{
    FileIdentity now;
    if (!IdentityOf(stream, now))
        return FailedAt(IoStep::Read);
    if (!watched_) {
        opened_ = now;
        return {};
    }
    if (keep_ == Keep::Digest) {
        // Set first, because Compare reads as many bytes as opened_.size says.
        opened_ = now;
        return Compare(stream, &digest_);
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(now.size));
    if (const IoResult read = ReadBlock(stream, 0, bytes.data(), bytes.size()); !read)
        return read;
    // Both are replaced only after the read worked, so a failure leaves the guard as it was.
    opened_ = now;
    bytes_ = std::move(bytes);
    return {};
}

IoResult FileGuard::BeforeWrite()
{
    if (!first_)
        return {};
    IoResult done = first_();
    // Cleared only on success: a failed action runs again before the next write.
    if (done)
        first_ = nullptr;
    return done;
}
