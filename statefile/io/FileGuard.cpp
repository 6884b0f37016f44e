#include "io/FileGuard.h"

#include <algorithm>
#include <memory>

#include "io/StreamIo.h"

IoResult FileGuard::Check(std::FILE* stream) const
{
    if (!opened_.known)
        return {};
    FileIdentity named, open;
    if (!IdentityOfPath(path_.c_str(), named))
        return FailedAt(IoStep::Replaced);  // ENOENT: deleted, or renamed away
    if (named.device != opened_.device || named.inode != opened_.inode)
        return {IoStep::Replaced, 0};
    if (!IdentityOf(stream, open))
        return FailedAt(IoStep::Resized);
    if (open.size != opened_.size)
        return {IoStep::Resized, 0};
    return {};
}

IoResult FileGuard::CheckUnchanged(std::FILE* stream) const
{
    if (const IoResult same = Check(stream); !same)
        return same;
    if (bytes_.empty())
        return {};
    std::vector<std::uint8_t> now(bytes_.size());
    if (const IoResult read = ReadBlock(stream, 0, now.data(), now.size()); !read)
        return read.failed == IoStep::EndOfFile ? IoResult{IoStep::Resized, 0} : read;
    if (now != bytes_)
        return {IoStep::Changed, 0};
    return {};
}

void FileGuard::Expect(long offset, const std::uint8_t* bytes, std::size_t count)
{
    if (offset < 0 || static_cast<std::size_t>(offset) + count > bytes_.size())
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
    if (bytes_.empty())
        return {};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenSaveStream(path_.c_str(), false), &std::fclose);
    if (!file)
        return FailedAt(IoStep::Read);
    std::vector<std::uint8_t> now(bytes_.size());
    if (const IoResult read = ReadBlock(file.get(), 0, now.data(), now.size()); !read)
        return read;
    return now == bytes_ ? IoResult{} : IoResult{IoStep::Changed, 0};
}

IoResult FileGuard::Refresh(std::FILE* stream)
{
    FileIdentity now;
    if (!IdentityOf(stream, now))
        return FailedAt(IoStep::Read);
    std::vector<std::uint8_t> bytes;
    if (!bytes_.empty()) {
        bytes.resize(static_cast<std::size_t>(now.size));
        if (const IoResult read = ReadBlock(stream, 0, bytes.data(), bytes.size()); !read)
            return read;
    }
    Reset(now, std::move(bytes));
    return {};
}
