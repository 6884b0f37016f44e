#include "io/StreamIo.h"

#include <cerrno>

IoResult WriteBlock(std::FILE* stream, long offset, const std::uint8_t* bytes, std::size_t count)
{
    std::clearerr(stream);
    errno = 0;
    if (std::fseek(stream, offset, SEEK_SET) != 0)
        return FailedAt(IoStep::Seek);
    if (std::fflush(stream) != 0)
        return FailedAt(IoStep::Flush);
    // An unbuffered stream can count a refused block as written: its error
    // flag tells the truth.
    if (std::fwrite(bytes, 1, count, stream) != count || std::ferror(stream))
        return FailedAt(IoStep::Write);
    if (std::fflush(stream) != 0)
        return FailedAt(IoStep::Flush);
    return {};
}

IoResult ReadBlock(std::FILE* stream, long offset, std::uint8_t* bytes, std::size_t count)
{
    if (count == 0)
        return {};  // nothing to read (and an empty buffer may have no address)
    std::clearerr(stream);
    errno = 0;
    if (std::fseek(stream, offset, SEEK_SET) != 0)
        return FailedAt(IoStep::Seek);
    if (std::fread(bytes, 1, count, stream) != count)
        return std::ferror(stream) ? FailedAt(IoStep::Read) : IoResult{IoStep::EndOfFile, 0};
    return {};
}
