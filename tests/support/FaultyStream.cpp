/*
 * Backs a stdio stream with a byte vector through fopencookie. Stdio calls the four callbacks with
 * the FaultyStream as the cookie, and they share its position, counters and failure switches. A
 * read, write or seek that is made to fail leaves the bytes and the position as they were. The
 * cookie is the object's own address, so the object must outlive the stream, even one handed over
 * by release().
 */
#include "FaultyStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

struct FaultyStreamCallbacks {
    static ssize_t Read(void* cookie, char* buffer, size_t size)
    {
        auto* self = static_cast<FaultyStream*>(cookie);
        if (self->failReads) {
            self->injected = true;
            errno = EIO;
            return -1;
        }
        const long available = static_cast<long>(self->bytes.size()) - self->position_;
        // At or past the end this gives 0, which stdio takes as end of file. With 10 bytes and the
        // position at 8, a request for 4 gives 2.
        const size_t n = available > 0 ? std::min(size, static_cast<size_t>(available)) : 0;
        std::memcpy(buffer, self->bytes.data() + self->position_, n);
        self->position_ += static_cast<long>(n);
        return static_cast<ssize_t>(n);
    }

    static ssize_t Write(void* cookie, const char* buffer, size_t size)
    {
        auto* self = static_cast<FaultyStream*>(cookie);
        ++self->writeCalls;
        // The countdown runs only while above 0: set to 2, the next write succeeds and leaves 1,
        // the one after reaches 0 and fails, and later ones succeed again.
        if (self->failWrites || (self->failWriteNumber > 0 && --self->failWriteNumber == 0)) {
            self->injected = true;
            errno = EIO;
            return 0;  // a cookie's write must never return a negative count
        }
        const size_t end = static_cast<size_t>(self->position_) + size;
        if (end > self->bytes.size())
            self->bytes.resize(end);
        std::memcpy(self->bytes.data() + self->position_, buffer, size);
        self->position_ += static_cast<long>(size);
        return static_cast<ssize_t>(size);
    }

    static int Seek(void* cookie, off64_t* offset, int whence)
    {
        auto* self = static_cast<FaultyStream*>(cookie);
        ++self->seekCalls;
        if (self->failSeeks || (self->failSeekNumber > 0 && --self->failSeekNumber == 0)) {
            self->injected = true;
            errno = ESPIPE;
            return -1;
        }
        const long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? self->position_ : static_cast<long>(self->bytes.size());
        self->position_ = base + static_cast<long>(*offset);
        *offset = self->position_;
        return 0;
    }

    static int Close(void* cookie)
    {
        auto* self = static_cast<FaultyStream*>(cookie);
        // Cleared even when the close is made to fail, since fclose ends the stream either way and
        // the destructor must not close it again.
        self->stream_ = nullptr;
        if (self->failClose) {
            errno = EIO;
            return -1;
        }
        return 0;
    }
};

FaultyStream::FaultyStream(std::vector<std::uint8_t> initial, bool buffered) : bytes(std::move(initial))
{
    cookie_io_functions_t io{&FaultyStreamCallbacks::Read, &FaultyStreamCallbacks::Write, &FaultyStreamCallbacks::Seek,
                             &FaultyStreamCallbacks::Close};
    stream_ = fopencookie(this, "rb+", io);
    if (!stream_)
        throw std::runtime_error("fopencookie failed");
    if (!buffered)
        std::setvbuf(stream_, nullptr, _IONBF, 0);
}

FaultyStream::~FaultyStream()
{
    if (stream_ && !released_) {
        failWrites = failClose = false;
        std::fclose(stream_);
    }
}

std::FILE* FaultyStream::release()
{
    released_ = true;
    return stream_;
}
