/*
 * Tells whether another program has replaced, resized or changed a file since it was opened. The
 * guard remembers the file's identity and either some of its bytes or a digest of the whole; the
 * checks compare identity and size first and read contents last, as that costs most. Around an own
 * write, BeforeWrite runs a pending first step, Expect patches the remembered bytes, and
 * AfterWrite checks once more before taking the new state as the reference. Without Expect, an
 * edit to kept bytes would look like someone else's change.
 */
#include "io/FileGuard.h"

#include <algorithm>
#include <memory>

#include <zlib.h>

#include "io/StreamIo.h"

namespace {

constexpr std::size_t kPiece = 1u << 20;  // read a megabyte at a time, not the whole file
// How long before the bytes were read the file's last change must be for
// its change time alone to tell that it has not changed since: file systems
// stamp changes from a clock that may move in steps of some milliseconds.
constexpr long long kSettledNs = 2'000'000'000;

}  // namespace

// `keptFrom` is where in the file the first kept byte lies. Empty `bytes` switch the content
// checks off, leaving those of identity and size.
FileGuard::FileGuard(std::string path, const FileIdentity& opened, std::vector<std::uint8_t> bytes, Keep keep,
                     long keptFrom)
    : path_(std::move(path)), opened_(opened), watched_(!bytes.empty()), keep_(keep), keptFrom_(keptFrom),
      modified_(opened.modified), readAt_(ChangeClock())
{
    if (keep_ == Keep::Digest)
        digest_ = DigestOf(bytes.data(), bytes.size());
    else
        bytes_ = std::move(bytes);
}

FileGuard::Digest FileGuard::Start()
{
    return {static_cast<std::uint32_t>(crc32(0, Z_NULL, 0)), static_cast<std::uint32_t>(adler32(0, Z_NULL, 0))};
}

FileGuard::Digest FileGuard::DigestOf(const std::uint8_t* bytes, std::size_t size, Digest from)
{
    for (std::size_t at = 0; at < size; at += kPiece) {
        // zlib takes its length as uInt, which may be narrower than size_t, so the bytes go in by
        // pieces. Both sums carry on from `from`, so chained calls give the same digest as one
        // call over the whole.
        const auto n = static_cast<uInt>(std::min(kPiece, size - at));
        from.crc = static_cast<std::uint32_t>(crc32(from.crc, bytes + at, n));
        from.adler = static_cast<std::uint32_t>(adler32(from.adler, bytes + at, n));
    }
    return from;
}

bool FileGuard::Timed() const
{
    // True when just a part of the file is kept, such as 1,000 bytes from offset 200 of a
    // 5,000-byte file. Comparing contents cannot show a change outside that part, so the
    // modification time has to serve as well.
    return watched_ && keep_ == Keep::Bytes &&
           (keptFrom_ != 0 || static_cast<long long>(bytes_.size()) != opened_.size);
}

bool FileGuard::SameTime(const FileIdentity& now) const
{
    if (!Timed())
        return true;
    // An own write moves the time too, so the first time seen after Expect becomes the new
    // reference, once.
    if (ownWrite_) {
        modified_ = now.modified;
        ownWrite_ = false;
    }
    return now.modified == modified_;
}

IoResult FileGuard::Check(std::FILE* stream) const
{
    return CheckNamed(stream, path_.c_str());
}

bool FileGuard::Settled(const FileIdentity& now) const
{
    // A change time of 0 counts as unknown and forces a comparison. With a change at 10 s, a
    // reading at 13 s is settled (10 < 11), but one at 11.5 s is not (10 > 9.5).
    return keep_ == Keep::Digest && opened_.changed != 0 && now.changed == opened_.changed &&
           opened_.changed < readAt_ - kSettledNs;
}

IoResult FileGuard::CheckNamed(std::FILE* stream, const char* path, FileIdentity* seen) const
{
    if (!opened_.known)
        return {};
    FileIdentity named, local;
    FileIdentity& open = seen ? *seen : local;
    // The path is looked up first, because a stream stays on the file it opened even after another
    // has taken its name; the stream alone would show nothing.
    if (!IdentityOfPath(path, named))
        return FailedAt(IoStep::Replaced);  // ENOENT: deleted, or renamed away
    if (named.device != opened_.device || named.inode != opened_.inode)
        return {IoStep::Replaced, 0};
    if (!IdentityOf(stream, open))
        return FailedAt(IoStep::Resized);
    if (open.size != opened_.size)
        return {IoStep::Resized, 0};
    if (!SameTime(open))
        return {IoStep::Changed, 0};
    return {};
}

IoResult FileGuard::Compare(std::FILE* stream, Digest* found) const
{
    // A digest covers the whole file from offset 0, while kept bytes are compared just over their
    // own range, ending at the first piece that differs.
    const bool digest = keep_ == Keep::Digest || found;
    const auto from = static_cast<std::size_t>(digest ? 0 : keptFrom_);
    const auto size = digest ? static_cast<std::size_t>(opened_.size) : bytes_.size();
    std::vector<std::uint8_t> piece(std::min(kPiece, size));
    Digest sum = Start();
    bool same = true;
    for (std::size_t at = 0; at < size && same; at += kPiece) {
        const std::size_t n = std::min(kPiece, size - at);
        // Running out of file here means that it shrank after its size was checked, so it is
        // reported as resized.
        if (const IoResult read = ReadBlock(stream, static_cast<long>(from + at), piece.data(), n); !read)
            return read.failed == IoStep::EndOfFile ? IoResult{IoStep::Resized, 0} : read;
        if (digest)
            sum = DigestOf(piece.data(), n, sum);
        else
            same = std::equal(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n),
                              bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Refresh passes `digest_` itself as `found`, so the comparison below then matches and the
    // call simply records the new digest.
    if (found)
        *found = sum;
    if (keep_ == Keep::Digest)
        same = sum == digest_;
    return same ? IoResult{} : IoResult{IoStep::Changed, 0};
}

IoResult FileGuard::CheckUnchanged(std::FILE* stream) const
{
    return CheckSwappedOut(stream, path_.c_str());
}

IoResult FileGuard::CheckSwappedOut(std::FILE* stream, const char* swappedOut) const
{
    FileIdentity now;
    if (const IoResult same = CheckNamed(stream, swappedOut, &now); !same)
        return same;
    // A stream with no file behind it has nothing another program could change.
    if (!watched_ || !opened_.known || Settled(now))
        return {};
    return Compare(stream);
}

void FileGuard::Reset(const FileIdentity& opened, const std::vector<std::uint8_t>& bytes)
{
    opened_ = opened;
    readAt_ = ChangeClock();
    modified_ = opened.modified;
    ownWrite_ = false;
    if (!watched_)
        return;
    // Here `bytes` is the whole file, indexed from its start: with 1,000 bytes kept from offset
    // 200, at least 1,200 must be given for the kept part to be renewed.
    if (keep_ == Keep::Digest)
        digest_ = DigestOf(bytes.data(), bytes.size());
    else if (bytes.size() >= static_cast<std::size_t>(keptFrom_) + bytes_.size())
        std::copy_n(bytes.begin() + keptFrom_, bytes_.size(), bytes_.begin());
}

void FileGuard::Expect(long offset, const std::uint8_t* bytes, std::size_t count)
{
    // Set before the range test, since a write outside the kept part changes the file's time as
    // well. With bytes kept from 200, a write at 250 lands at index 50.
    ownWrite_ = true;
    offset -= keptFrom_;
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
    if (!SameTime(named))
        return {IoStep::Changed, 0};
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
        // Must come before Compare, which reads as many bytes as `opened_` says.
        opened_ = now;
        readAt_ = ChangeClock();
        return Compare(stream, &digest_);
    }
    // The same part of the file as before, or the whole of a file kept whole.
    const bool whole = !Timed();
    // `whole` is settled while `opened_` still has the old size. The members change after the read
    // succeeds, so a failure leaves the old reference intact.
    std::vector<std::uint8_t> bytes(whole ? static_cast<std::size_t>(now.size) : bytes_.size());
    if (const IoResult read = ReadBlock(stream, whole ? 0 : keptFrom_, bytes.data(), bytes.size()); !read)
        return read;
    opened_ = now;
    modified_ = now.modified;
    ownWrite_ = false;
    bytes_ = std::move(bytes);
    return {};
}

IoResult FileGuard::BeforeWrite()
{
    if (!first_)
        return {};
    // The step is dropped once it succeeds; after a failure it stays, and the next write tries it
    // again.
    IoResult done = first_();
    if (done)
        first_ = nullptr;
    return done;
}

IoResult FileGuard::AfterWrite(std::FILE* stream)
{
    // Checked before Refresh, which would otherwise adopt another program's change as the new
    // reference. The edit is already in the file by now, so a failure also carries a text saying
    // what became of it.
    IoResult same = CheckUnchanged(stream);
    if (!same) {
        same.landed = same.failed == IoStep::Replaced
                          ? "The edit was written into the file that was opened, but another program renamed, "
                            "replaced or deleted it meanwhile: the file at the path does not hold the edit."
                      : same.failed == IoStep::Changed
                          ? "The edit was written, but another program wrote the file meanwhile: what it holds "
                            "now is that program's, and may not hold the edit."
                          : "The edit was written, but another program changed the file's size meanwhile: what "
                            "it holds now is that program's, and may not hold the edit.";
        return same;
    }
    (void)Refresh(stream);
    return {};
}
