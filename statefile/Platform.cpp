/*
 * Opens, identifies, locks and syncs save files through POSIX calls on the descriptor behind a
 * stream. A stream without a descriptor counts as success throughout: its identity stays unknown,
 * and there is nothing to lock or fsync.
 */
#include "Platform.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileIdentity FromStat(const struct stat& info)
{
    FileIdentity identity;
    identity.device = static_cast<unsigned long long>(info.st_dev);
    identity.inode = static_cast<unsigned long long>(info.st_ino);
    identity.size = static_cast<long long>(info.st_size);
    identity.regular = S_ISREG(info.st_mode);
    identity.known = true;
    return identity;
}

}  // namespace

std::FILE* OpenSaveStream(const char* path, bool forUpdate)
{
    // Without O_NONBLOCK, opening a FIFO only to read waits for a writer; the
    // checks after the open refuse anything but a regular file before a byte
    // is read.
    const int fd = open(path, (forUpdate ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::FILE* stream = fdopen(fd, forUpdate ? "rb+" : "rb");
    if (!stream) {
        // close may change errno, and callers read it to say why the open failed.
        const int error = errno;
        close(fd);
        errno = error;
    }
    return stream;
}

bool IdentityOf(std::FILE* stream, FileIdentity& identity)
{
    identity = {};
    const int fd = fileno(stream);
    if (fd < 0)
        return true;  // a stream in memory: nothing to compare
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return false;
    identity = FromStat(info);
    return true;
}

bool IdentityOfPath(const char* path, FileIdentity& identity)
{
    identity = {};
    struct stat info {};
    // stat follows symbolic links, so a link and its target have the same identity.
    if (stat(path, &info) != 0)
        return false;
    identity = FromStat(info);
    return true;
}

IoResult LockFile(std::FILE* stream)
{
    const int fd = fileno(stream);
    if (fd < 0)
        return {};
    // Does not wait: a lock held elsewhere comes back at once as Busy. The lock is advisory and
    // stops only programs that ask for it.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return {};
    return errno == EWOULDBLOCK ? IoResult{IoStep::Busy, 0} : FailedAt(IoStep::Lock);
}

void UnlockFile(std::FILE* stream)
{
    const int fd = fileno(stream);
    if (fd >= 0)
        flock(fd, LOCK_UN);
}

IoResult SyncFile(std::FILE* stream)
{
    std::clearerr(stream);
    errno = 0;
    // fflush hands the stream's buffer to the system and fsync sends that to the disk; in the
    // other order the last writes would miss the sync.
    if (std::fflush(stream) != 0)
        return FailedAt(IoStep::Flush);
    const int fd = fileno(stream);
    if (fd >= 0 && fsync(fd) != 0)
        return FailedAt(IoStep::Sync);
    return {};
}
