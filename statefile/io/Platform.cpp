#include "io/Platform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <time.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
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
    identity.changed = static_cast<long long>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
    identity.regular = S_ISREG(info.st_mode);
    identity.known = true;
    return identity;
}

}  // namespace

long long ChangeClock()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);  // the clock a file's ctime is stamped from
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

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
        // close may change errno, and the caller needs the one fdopen left.
        const int error = errno;
        close(fd);
        errno = error;
    }
    return stream;
}

std::FILE* OpenNewFile(const char* path, bool shared)
{
    // O_EXCL makes an existing file an EEXIST error instead of overwriting it, which WriteBackup's
    // search for a free counter depends on. The umask still takes its bits from 0666.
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
    // flock belongs to this opening of the file, so a second opening in the same program is
    // refused as well. Closing the stream releases it too.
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
    // Cleared so that a failure does not report an errno left by an earlier call.
    errno = 0;
    if (std::fflush(stream) != 0)
        return FailedAt(IoStep::Flush);
    // The flush has to come first: fsync covers what the kernel has, not bytes still in the
    // stream's buffer.
    const int fd = fileno(stream);
    if (fd >= 0 && fsync(fd) != 0)
        return FailedAt(IoStep::Sync);
    return {};
}

namespace {

// The temporary file being written beside a save, removed when a signal ends
// the program before it is renamed into place (the handler may only call
// what is safe in one: unlink, sigaction, raise).
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
char g_temporary[PATH_MAX];
volatile sig_atomic_t g_haveTemporary = 0;
struct sigaction g_before[std::size(kEndingSignals)];

extern "C" void RemoveTemporaryAndEnd(int signal)
{
    if (g_haveTemporary)
        unlink(g_temporary);
    g_haveTemporary = 0;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
        sigaction(kEndingSignals[i], &g_before[i], nullptr);
    raise(signal);
}

// A temporary file beside `target`, ".NAME.XXXXXX", held locked while it is
// written, so that a later write can tell a leftover from a file in use; it
// is removed with the object unless it was renamed away (Placed).
class Temporary {
public:
    Temporary(const std::string& folder, const std::string& name) : path_(folder + "." + name + ".XXXXXX")
    {
        if (path_.size() >= sizeof g_temporary) {
            errno = ENAMETOOLONG;
            return;
        }
        fd_ = mkstemp(path_.data());
        if (fd_ < 0)
            return;
        made_ = true;
        flock(fd_, LOCK_EX | LOCK_NB);
        std::memcpy(g_temporary, path_.c_str(), path_.size() + 1);
        g_haveTemporary = 1;
        struct sigaction remove {};
        remove.sa_handler = RemoveTemporaryAndEnd;
        sigemptyset(&remove.sa_mask);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
            sigaction(kEndingSignals[i], &remove, &g_before[i]);
        handling_ = true;
    }
    ~Temporary()
    {
        if (fd_ >= 0)
            close(fd_);
        if (made_ && !placed_)
            unlink(path_.c_str());
        // The handlers as they were, whether or not the file was placed: a
        // later temporary file must not take this one's handler for the program's.
        g_haveTemporary = 0;
        if (handling_) {
            for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
                sigaction(kEndingSignals[i], &g_before[i], nullptr);
        }
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    int Fd() const { return fd_; }
    const char* Path() const { return path_.c_str(); }
    // Closes it once written; false (errno set) when what was written may be lost.
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }
    // Its name now names the save: nothing to remove.
    void Placed() { placed_ = true; g_haveTemporary = 0; }

private:
    std::string path_;
    int fd_ = -1;
    bool made_ = false;
    bool placed_ = false;
    bool handling_ = false;  // the signal handlers are this object's
};

// Temporary files of an earlier write to NAME that a signal or a power cut
// left: older than a minute, and locked by no program.
void RemoveLeftovers(const std::string& folder, const std::string& name)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    const std::string prefix = "." + name + ".";
    const time_t now = time(nullptr);
    while (const dirent* entry = readdir(dir)) {
        const std::string found = entry->d_name;
        if (found.size() != prefix.size() + 6 || found.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string path = folder + found;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat info {};
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && now - info.st_mtime > 60 &&
            flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlink(path.c_str());
        close(fd);
    }
    closedir(dir);
}

struct Target {
    std::string path, folder, name;
};

bool Resolve(const char* path, bool exists, Target& target)
{
    if (exists) {
        char resolved[PATH_MAX];
        if (!realpath(path, resolved))
            return false;
        target.path = resolved;
    } else {
        target.path = path;
    }
    const std::size_t slash = target.path.rfind('/');
    target.folder = slash == std::string::npos ? "" : target.path.substr(0, slash + 1);
    target.name = target.path.substr(target.folder.size());
    return true;
}

// Writes `bytes` into the temporary file and syncs it.
IoResult Fill(Temporary& temporary, const std::uint8_t* bytes, std::size_t size)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = write(temporary.Fd(), bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return FailedAt(IoStep::Write);
        done += static_cast<std::size_t>(n);
    }
    if (fsync(temporary.Fd()) != 0)
        return FailedAt(IoStep::Sync);
    if (!temporary.Close())
        return FailedAt(IoStep::Write);
    return {};
}

IoResult WriteBeside(const char* path, const std::uint8_t* bytes, std::size_t size,
                     const std::function<IoResult()>& beforeRename,
                     const std::function<IoResult(const char*)>& swappedOut)
{
    Target target;
    if (!Resolve(path, true, target))
        return FailedAt(IoStep::Replaced);
    struct stat old {};
    if (stat(target.path.c_str(), &old) != 0)
        return FailedAt(IoStep::Replaced);
    RemoveLeftovers(target.folder, target.name);

    Temporary temporary(target.folder, target.name);
    if (temporary.Fd() < 0)
        return FailedAt(IoStep::Create);
    std::string note;
    if (fchmod(temporary.Fd(), old.st_mode & 07777) != 0)
        return FailedAt(IoStep::Create);
    if (fchown(temporary.Fd(), old.st_uid, old.st_gid) != 0) {
        if (errno != EPERM)
            return FailedAt(IoStep::Create);
        struct stat made {};
        if (fstat(temporary.Fd(), &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid))
            note = "the file now belongs to user " + std::to_string(made.st_uid) + " and group " +
                   std::to_string(made.st_gid) + ", not to user " + std::to_string(old.st_uid) + " and group " +
                   std::to_string(old.st_gid) + " as before: only its owner's programs and root may change that";
    }
    if (IoResult filled = Fill(temporary, bytes, size); !filled)
        return filled;
    if (beforeRename) {
        if (IoResult still = beforeRename(); !still)
            return still;
    }
    // Exchanged rather than renamed over, where the file system can: the file
    // swapped out is then looked at once more, and put back if another
    // program changed or replaced it after the last look.
    if (renameat2(AT_FDCWD, temporary.Path(), AT_FDCWD, target.path.c_str(), RENAME_EXCHANGE) == 0) {
        if (IoResult same = swappedOut ? swappedOut(temporary.Path()) : IoResult{}; !same) {
            if (renameat2(AT_FDCWD, temporary.Path(), AT_FDCWD, target.path.c_str(), RENAME_EXCHANGE) != 0) {
                // The other program's file stays at the temporary name: it is not removed.
                temporary.Placed();
                same.landed = std::string("Another program changed the file as it was replaced; its file could not "
                                          "be put back and is at ") + temporary.Path() + ".";
            }
            return same;
        }
        // The old file, now under the temporary name, goes.
    } else if (errno == ENOENT) {
        return FailedAt(IoStep::Replaced);  // deleted or renamed away meanwhile: nothing is put back
    } else if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return FailedAt(IoStep::Rename);
    } else if (rename(temporary.Path(), target.path.c_str()) != 0) {
        return FailedAt(IoStep::Rename);
    } else {
        temporary.Placed();
    }
    // The rename itself reaches the disk with the folder. The file is in its
    // place whether or not that works: a failure is said, not returned.
    IoResult done = SyncFolderOf(target.path.c_str());
    done.note = note + (done.note.empty() || note.empty() ? "" : "; ") + done.note;
    return done;
}

}  // namespace

IoResult PutNewFile(const char* path, const std::uint8_t* bytes, std::size_t size)
{
    Target target;
    Resolve(path, false, target);
    Temporary temporary(target.folder.empty() ? "./" : target.folder, target.name);
    if (temporary.Fd() < 0)
        return FailedAt(IoStep::Create);
    // As the user's new files are made: 0666 less the umask.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(temporary.Fd(), 0666 & ~mask) != 0)
        return FailedAt(IoStep::Create);
    if (IoResult filled = Fill(temporary, bytes, size); !filled)
        return filled;
    // Only where there is still no file: another program's new one is kept.
    if (renameat2(AT_FDCWD, temporary.Path(), AT_FDCWD, path, RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return FailedAt(IoStep::Create);
        if (link(temporary.Path(), path) != 0)
            return FailedAt(IoStep::Create);
    } else {
        temporary.Placed();
    }
    return SyncFolderOf(path);
}

IoResult SyncFolderOf(const char* path)
{
    const std::string file = path;
    const std::size_t slash = file.rfind('/');
    // "a.srm" gives ".", "/a.srm" gives "/", and "/saves/a.srm" gives "/saves".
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
                          const std::function<IoResult()>& beforeRename,
                          const std::function<IoResult(const char*)>& swappedOut)
{
    // A file open here may be renamed over: the old stream is let go only
    // once the new file is in its place.
    IoResult replaced = WriteBeside(path, bytes, size, beforeRename, swappedOut);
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
    // Takes the first address that connects. An earlier one may have left text in `error`, which
    // therefore counts only with -1.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        // Connecting a datagram socket sends nothing; it fixes the peer, so datagrams from
        // elsewhere are not delivered.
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
    // MSG_DONTWAIT ends the loop once nothing is queued, instead of blocking.
    while (recv(socket, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
    if (send(socket, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) {
        error = std::strerror(errno);
        return false;
    }
    pollfd wait{socket, POLLIN, 0};
    // poll also wakes for an error on the socket, which the recv below then reports.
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
    // The test keeps argv + 1 from passing argv + argc when argc is 0.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}
