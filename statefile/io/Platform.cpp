#include "io/Platform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileIdentity FromStat(const struct stat& info)
{
    FileIdentity identity;
    identity.device = static_cast<unsigned long long>(info.st_dev);
    identity.inode = static_cast<unsigned long long>(info.st_ino);
    identity.size = static_cast<long long>(info.st_size);
    identity.links = static_cast<unsigned long long>(info.st_nlink);
    identity.modified = static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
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
        const int error = errno;
        close(fd);
        errno = error;
    }
    return stream;
}

std::FILE* OpenNewFile(const char* path, bool shared)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, shared ? 0666 : 0600);
    if (fd < 0)
        return nullptr;
    std::FILE* stream = fdopen(fd, "wb");
    if (!stream) {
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
    if (stat(path, &info) != 0)
        return false;
    identity = FromStat(info);
    return true;
}

IoResult LockSaveFile(std::FILE* stream)
{
    const int fd = fileno(stream);
    if (fd < 0)
        return {};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return {};
    return errno == EWOULDBLOCK ? IoResult{IoStep::Busy, 0} : FailedAt(IoStep::Lock);
}

void UnlockSaveFile(std::FILE* stream)
{
    const int fd = fileno(stream);
    if (fd >= 0)
        flock(fd, LOCK_UN);
}

IoResult SyncFile(std::FILE* stream)
{
    std::clearerr(stream);
    errno = 0;
    if (std::fflush(stream) != 0)
        return FailedAt(IoStep::Flush);
    const int fd = fileno(stream);
    if (fd >= 0 && fsync(fd) != 0)
        return FailedAt(IoStep::Sync);
    return {};
}

namespace {

IoResult WriteBeside(const char* path, const std::uint8_t* bytes, std::size_t size,
                     const std::function<IoResult()>& beforeRename)
{
    char resolved[PATH_MAX];
    if (!realpath(path, resolved))
        return FailedAt(IoStep::Replaced);
    const std::string target = resolved;
    const std::string folder = target.substr(0, target.rfind('/') + 1);
    struct stat old {};
    if (stat(target.c_str(), &old) != 0)
        return FailedAt(IoStep::Replaced);

    std::string temporary = folder + "." + target.substr(folder.size()) + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return FailedAt(IoStep::Create);
    auto fail = [&](IoStep step) {
        const IoResult failed = FailedAt(step);
        close(fd);
        unlink(temporary.c_str());
        return failed;
    };
    std::string note;
    if (fchmod(fd, old.st_mode & 07777) != 0)
        return fail(IoStep::Create);
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (errno != EPERM)
            return fail(IoStep::Create);
        struct stat made {};
        if (fstat(fd, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid))
            note = "the file now belongs to user " + std::to_string(made.st_uid) + " and group " +
                   std::to_string(made.st_gid) + ", not to user " + std::to_string(old.st_uid) + " and group " +
                   std::to_string(old.st_gid) + " as before: only its owner's programs and root may change that";
    }
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(IoStep::Write);
        done += static_cast<std::size_t>(n);
    }
    if (fsync(fd) != 0)
        return fail(IoStep::Sync);
    if (close(fd) != 0) {
        const IoResult failed = FailedAt(IoStep::Write);
        unlink(temporary.c_str());
        return failed;
    }
    if (beforeRename) {
        if (IoResult still = beforeRename(); !still) {
            unlink(temporary.c_str());
            return still;
        }
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        const IoResult failed = FailedAt(IoStep::Rename);
        unlink(temporary.c_str());
        return failed;
    }
    // The rename itself reaches the disk with the folder. The file is in its
    // place whether or not that works: a failure is said, not returned.
    IoResult done = SyncFolderOf(target.c_str());
    done.note = note + (done.note.empty() || note.empty() ? "" : "; ") + done.note;
    return done;
}

}  // namespace

IoResult SyncFolderOf(const char* path)
{
    const std::string file = path;
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    IoResult done;
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = dir >= 0 && fsync(dir) == 0;
    const int error = errno;
    if (dir >= 0)
        close(dir);
    done.durable = synced;
    if (!synced)
        done.note = std::string("the folder could not be synced: ") + std::strerror(error) +
                    " (the new file may not be in its place after a power cut)";
    return done;
}

IoResult ReplaceWholeFile(const char* path, const std::uint8_t* bytes, std::size_t size, std::FILE*& open,
                          const std::function<IoResult()>& beforeRename)
{
    // A file open here may be renamed over: the old stream is let go only
    // once the new file is in its place.
    IoResult replaced = WriteBeside(path, bytes, size, beforeRename);
    if (!replaced)
        return replaced;
    UnlockSaveFile(open);
    std::fclose(open);
    open = OpenSaveStream(path, true);
    if (!open) {
        IoResult failed = FailedAt(IoStep::Replaced);
        failed.landed = "The new file is in its place, but it could not be opened again.";
        return failed;
    }
    return replaced;
}

int OpenDatagramSocket(const char* host, int port, std::string& error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (const int failed = getaddrinfo(host, std::to_string(port).c_str(), &hints, &found); failed != 0) {
        error = std::string("no address for ") + host + ": " + gai_strerror(failed);
        return -1;
    }
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            error = std::strerror(errno);
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

void CloseDatagramSocket(int socket)
{
    if (socket >= 0)
        close(socket);
}

bool ExchangeDatagram(int socket, const std::string& request, std::string& answer, int timeoutMs, std::string& error)
{
    // An answer left over from a request that timed out is not this one's.
    char buffer[65536];
    while (recv(socket, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
    if (send(socket, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) {
        error = std::strerror(errno);
        return false;
    }
    pollfd wait{socket, POLLIN, 0};
    const int ready = poll(&wait, 1, timeoutMs);
    if (ready <= 0) {
        error = ready == 0 ? "no answer in " + std::to_string(timeoutMs) + " ms" : std::strerror(errno);
        return false;
    }
    const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
    if (n < 0) {
        error = std::strerror(errno);  // nothing listening: the port refused the datagram
        return false;
    }
    answer.assign(buffer, static_cast<std::size_t>(n));
    return true;
}

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}
