/*
 * Sends each read, write and sync to the file stream when there is one, and otherwise works on the
 * byte vector within its present size.
 */
#include "io/SaveStream.h"

#include <algorithm>
#include <cerrno>

#include "io/Platform.h"
#include "io/StreamIo.h"

namespace {

bool Within(long offset, std::size_t count, std::size_t size)
{
    // Subtracting, once the offset is known to fit, avoids a sum that could wrap: of 10 bytes,
    // offset 8 allows a count of 2 but not 3.
    return offset >= 0 && static_cast<std::size_t>(offset) <= size && count <= size - static_cast<std::size_t>(offset);
}

}  // namespace

IoResult SaveStream::Read(long offset, std::uint8_t* bytes, std::size_t count) const
{
    if (file_)
        return ReadBlock(file_, offset, bytes, count);
    if (!bytes_ || !Within(offset, count, bytes_->size()))
        return {IoStep::EndOfFile, 0};
    std::copy_n(bytes_->begin() + offset, count, bytes);
    return {};
}

IoResult SaveStream::Write(long offset, const std::uint8_t* bytes, std::size_t count) const
{
    if (file_)
        return WriteBlock(file_, offset, bytes, count);
    if (!bytes_ || !Within(offset, count, bytes_->size()))
        return {IoStep::Write, ENOSPC};
    std::copy_n(bytes, count, bytes_->begin() + offset);
    return {};
}

IoResult SaveStream::Sync() const
{
    return file_ ? SyncFile(file_) : IoResult{};
}
