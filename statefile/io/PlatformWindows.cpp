// The platform layer on Windows: the same calls as Platform.cpp, on Win32.
// Paths are UTF-8 throughout the program and wide here.

#include "io/Platform.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Gives an empty string for text that cannot be converted, so a bad path fails in the Win32 call
// that receives it.
std::wstring Wide(const char* utf8)
{
    // The length -1 makes the count include the terminating zero: "ab" gives 3, the buffer is
    // filled with two letters and a zero, and the resize to wcslen leaves 2. A failed call gives
    // 0, and the one zero character then shrinks to nothing.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring wide(n > 0 ? static_cast<std::size_t>(n) : 1u, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), n);
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

// errno for the last Win32 error, as near as there is one.
int ErrnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EBUSY;
    // Codes with no case of their own, such as ERROR_FILE_EXISTS, end up here, so a caller that
    // must tell one apart tests it before calling.
    default: return EIO;
    }
}

// The Win32 counterpart of FailedAt, which reads errno instead. It must run before any other
// system call, CloseHandle included, as that may overwrite the thread's last error.
IoResult Win32Failure(IoStep step)
{
    return IoResult{step, ErrnoOf(GetLastError())};
}

// Shared by IdentityOf and IdentityOfPath, so that a stream and a path are described from the same
// fields and can be compared. The handle stays the caller's to close.
bool IdentityOfHandle(HANDLE handle, FileIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        errno = ErrnoOf(GetLastError());
        return false;
    }
    identity.device = info.dwVolumeSerialNumber;
    // The two halves form one 64-bit index, unique only within its volume: high 1 and low 2 give
    // 0x100000002. It identifies a file only together with `device`.
    identity.inode = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = (static_cast<long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity.links = info.nNumberOfLinks;
    // Counted in FILETIME's 100-nanosecond steps, where Platform.cpp counts nanoseconds.
    identity.modified = static_cast<long long>((static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                               info.ftLastWriteTime.dwLowDateTime);
    // A directory can be opened through IdentityOfPath, and a pipe or console has a handle too;
    // neither counts as a regular file.
    identity.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                       GetFileType(handle) == FILE_TYPE_DISK;
    // The change time, in 100-nanosecond units since 1601 as the clock gives them.
    FILE_BASIC_INFO basic{};
    // Where the call fails or no change time is kept, `changed` stays 0, which stands for unknown;
    // the identity is still valid without it.
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) && basic.ChangeTime.QuadPart > 0)
        identity.changed = basic.ChangeTime.QuadPart * 100;
    identity.known = true;
    return true;
}

}  // namespace

long long ChangeClock()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return static_cast<long long>((static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime) * 100;
}

namespace {

// The handle still belongs to the stream: callers use it but must not close it.
HANDLE HandleOf(std::FILE* stream)
{
    const int fd = _fileno(stream);
    return fd >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(fd)) : INVALID_HANDLE_VALUE;
}

// Winsock must be started before any socket call. The one object is a static inside
// OpenDatagramSocket, so a run that opens no socket never starts it, and the cleanup comes at
// program exit.
struct Winsock {
    Winsock()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { WSACleanup(); }
};

}  // namespace

std::FILE* OpenSaveStream(const char* path, bool forUpdate)
{
    // Shared for deleting too, as a file is on POSIX: a whole-file write
    // puts a new file in its place while it is open.
    const HANDLE handle =
        CreateFileW(Wide(path).c_str(), forUpdate ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        return nullptr;
    }
    // From here the descriptor owns the handle, and after _fdopen the stream owns the descriptor.
    // Each failure below therefore closes just the outermost owner: CloseHandle before this
    // succeeds, _close after it.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), forUpdate ? _O_RDWR : _O_RDONLY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, forUpdate ? "rb+" : "rb");
    if (!stream) {
        // _close may change errno, and the caller needs the reason _fdopen gave.
        const int error = errno;
        _close(fd);
        errno = error;
    }
    return stream;
}

IoResult SyncFolderOf(const char*)
{
    return {};  // a file's name reaches the disk with the file (FlushFileBuffers, MOVEFILE_WRITE_THROUGH)
}

std::FILE* OpenNewFile(const char* path, bool)
{
    // CREATE_NEW makes the test for an existing file and the creation one step, so two programs
    // cannot both make it. Share mode 0 keeps others from opening the file until the stream is
    // closed.
    const HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // ErrnoOf would turn both codes into EIO, while callers are promised EEXIST for a file
        // that is already there.
        errno = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST : ErrnoOf(error);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "wb");
    if (!stream)
        _close(fd);
    return stream;
}

bool IdentityOf(std::FILE* stream, FileIdentity& identity)
{
    identity = {};
    const HANDLE handle = HandleOf(stream);
    if (handle == INVALID_HANDLE_VALUE)
        return true;  // a stream with no file behind it
    return IdentityOfHandle(handle, identity);
}

bool IdentityOfPath(const char* path, FileIdentity& identity)
{
    identity = {};
    // Access 0 asks for the attributes only, so a file that another program holds without sharing
    // can still be identified. FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened as well; it
    // is then reported as not regular.
    const HANDLE handle = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        return false;
    }
    const bool known = IdentityOfHandle(handle, identity);
    CloseHandle(handle);
    return known;
}

IoResult LockSaveFile(std::FILE* stream)
{
    const HANDLE handle = HandleOf(stream);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    // The zeroed structure carries the start offset, 0, and the two MAXDWORD values the length, so
    // the range reaches past any file's end and covers bytes added later. Unlike flock, this lock
    // is enforced: reads and writes through other handles fail while it is held.
    OVERLAPPED whole{};
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
        return {};
    return GetLastError() == ERROR_LOCK_VIOLATION ? IoResult{IoStep::Busy, 0} : Win32Failure(IoStep::Lock);
}

void UnlockSaveFile(std::FILE* stream)
{
    const HANDLE handle = HandleOf(stream);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    // The range must match the locked one exactly, or the unlock fails.
    OVERLAPPED whole{};
    UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &whole);
}

IoResult SyncFile(std::FILE* stream)
{
    // An error flag or errno left from earlier use of the stream must not be taken for this
    // flush's.
    std::clearerr(stream);
    errno = 0;
    if (std::fflush(stream) != 0)
        return FailedAt(IoStep::Flush);
    // The order matters: fflush hands the C library's buffer to the system, and _commit can make
    // durable only what the system already has.
    const int fd = _fileno(stream);
    if (fd >= 0 && _commit(fd) != 0)
        return FailedAt(IoStep::Sync);
    return {};
}

namespace {

// The temporary file being written beside a save, removed when the console
// the program runs in is closed (or Ctrl+C, Ctrl+Break) before it is in place.
wchar_t g_temporary[MAX_PATH * 4];
// Set only after g_temporary holds the whole path, since the handler runs on a thread of its own
// and may read it at any moment.
volatile LONG g_haveTemporary = 0;

BOOL WINAPI RemoveTemporaryOnClose(DWORD)
{
    // The exchange takes the flag and clears it in one step, so the file is deleted here at most
    // once.
    if (InterlockedExchange(&g_haveTemporary, 0))
        DeleteFileW(g_temporary);
    return FALSE;  // the next handler, in the end the system's, ends the program
}

// Owns a temporary file's name, not an open handle: Fill opens and closes the file itself. The
// path is also kept in the one global, so only one object may exist at a time.
struct Temporary {
    explicit Temporary(const std::wstring& folder)
    {
        // With 0 as the number, the call picks an unused name and creates an empty file under it,
        // which reserves the name until Fill writes there.
        made = GetTempFileNameW(folder.c_str(), L"pom", 0, path) != 0;
        if (!made)
            return;
        wcscpy(g_temporary, path);
        InterlockedExchange(&g_haveTemporary, 1);
        SetConsoleCtrlHandler(RemoveTemporaryOnClose, TRUE);
    }
    ~Temporary()
    {
        // Each early return of the callers relies on this to remove the file. Their result is
        // built before the destructor runs, so the deletion cannot disturb the error they report.
        if (made && !placed)
            DeleteFileW(path);
        InterlockedExchange(&g_haveTemporary, 0);
        SetConsoleCtrlHandler(RemoveTemporaryOnClose, FALSE);
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    wchar_t path[MAX_PATH * 4] = {};
    bool made = false;
    bool placed = false;
};

// Writes `bytes` into the temporary file and flushes it to the disk.
IoResult Fill(const Temporary& temporary, const std::uint8_t* bytes, std::size_t size)
{
    // TRUNCATE_EXISTING counts on the file the constructor made: if it has been removed meanwhile,
    // this fails rather than making another.
    const HANDLE file = CreateFileW(temporary.path, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Win32Failure(IoStep::Create);
    for (std::size_t done = 0; done < size;) {
        DWORD n = 0;
        // WriteFile takes a 32-bit count, so the bytes go out in pieces of at most 1 MiB:
        // 2,621,440 bytes take two of 1,048,576 and one of 524,288.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 20));
        // A write that succeeds with nothing written counts as a failure, as the loop would
        // otherwise never end.
        if (!WriteFile(file, bytes + done, chunk, &n, nullptr) || n == 0) {
            const IoResult failed = Win32Failure(IoStep::Write);
            CloseHandle(file);
            return failed;
        }
        done += n;
    }
    // Flushed before the caller renames it, so that the save's name does not come to stand for
    // bytes not yet on the disk.
    if (!FlushFileBuffers(file)) {
        const IoResult failed = Win32Failure(IoStep::Sync);
        CloseHandle(file);
        return failed;
    }
    // The handle shares nothing, so the rename that follows would be refused while it is open.
    CloseHandle(file);
    return {};
}

std::wstring FullPath(const char* path)
{
    wchar_t full[MAX_PATH * 4];
    return GetFullPathNameW(Wide(path).c_str(), MAX_PATH * 4, full, nullptr) ? std::wstring(full) : std::wstring();
}

}  // namespace

// Whatever can fail beforehand is done while the old stream is still open. The last look is
// `beforeRename`; the callback for a swapped-out file goes unused, because the move replaces the
// old file instead of exchanging names.
IoResult ReplaceWholeFile(const char* path, const std::uint8_t* bytes, std::size_t size, std::FILE*& open,
                          const std::function<IoResult()>& beforeRename, const std::function<IoResult(const char*)>&)
{
    const std::wstring target = FullPath(path);
    if (target.empty())
        return Win32Failure(IoStep::Replaced);
    // The folder keeps its final separator. A temporary file beside the target is on the same
    // volume, so the move is a plain rename.
    const std::wstring folder = target.substr(0, target.find_last_of(L"\\\\/") + 1);
    Temporary temporary(folder);
    if (!temporary.made)
        return Win32Failure(IoStep::Create);
    if (IoResult filled = Fill(temporary, bytes, size); !filled)
        return filled;
    if (beforeRename) {
        if (IoResult still = beforeRename(); !still)
            return still;
    }
    // Windows replaces no file that is open: the old stream is let go just
    // before, and the file at the path opened again after, whichever it is.
    UnlockSaveFile(open);
    std::fclose(open);
    const bool moved = MoveFileExW(temporary.path, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    // Taken at once, before opening the stream again can overwrite the last error; it means
    // something only if the move failed.
    const IoResult failed = Win32Failure(IoStep::Rename);
    temporary.placed = moved;
    // Runs after a failed move too, so `open` is the old file again or nullptr, never the closed
    // stream. The lock went with the old stream and is not taken again here.
    open = OpenSaveStream(path, true);
    if (!moved)
        return failed;
    if (open)
        return {};
    IoResult reopened = Win32Failure(IoStep::Replaced);
    reopened.landed = "The new file is in its place, but it could not be opened again.";
    return reopened;
}

IoResult PutNewFile(const char* path, const std::uint8_t* bytes, std::size_t size)
{
    const std::wstring target = FullPath(path);
    if (target.empty())
        return Win32Failure(IoStep::Create);
    Temporary temporary(target.substr(0, target.find_last_of(L"\\\\/") + 1));
    if (!temporary.made)
        return Win32Failure(IoStep::Create);
    if (IoResult filled = Fill(temporary, bytes, size); !filled)
        return filled;
    // Without MOVEFILE_REPLACE_EXISTING: a file another program made meanwhile is kept.
    if (!MoveFileExW(temporary.path, target.c_str(), MOVEFILE_WRITE_THROUGH))
        return Win32Failure(IoStep::Create);
    // The temporary name is gone now, and the destructor has nothing to delete.
    temporary.placed = true;
    return {};
}

int OpenDatagramSocket(const char* host, int port, std::string& error)
{
    static Winsock started;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, std::to_string(port).c_str(), &hints, &found) != 0) {
        error = std::string("no address for ") + host;
        return -1;
    }
    SOCKET s = INVALID_SOCKET;
    for (addrinfo* a = found; a && s == INVALID_SOCKET; a = a->ai_next) {
        s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        // Connecting a datagram socket sends nothing; it fixes the peer. A failure thus says that
        // this address cannot be used from here, and the next one is tried, not that nobody
        // listens.
        if (s != INVALID_SOCKET && connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
            closesocket(s);
            s = INVALID_SOCKET;
        }
    }
    freeaddrinfo(found);
    if (s == INVALID_SOCKET)
        error = "the socket could not be opened";
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}

void CloseDatagramSocket(int socket)
{
    if (socket >= 0)
        closesocket(static_cast<SOCKET>(socket));
}

bool ExchangeDatagram(int socket, const std::string& request, std::string& answer, int timeoutMs, std::string& error)
{
    const SOCKET s = static_cast<SOCKET>(socket);
    // Larger than the biggest UDP payload, so no answer is cut short.
    char buffer[65536];
    WSAPOLLFD wait{s, POLLRDNORM, 0};
    // Drops late answers to earlier requests, which would otherwise be taken for this one's. The
    // zero timeout keeps the loop from waiting, and an empty datagram or an error ends it.
    while (WSAPoll(&wait, 1, 0) == 1 && recv(s, buffer, sizeof buffer, 0) > 0) {
    }
    if (send(s, request.data(), static_cast<int>(request.size()), 0) != static_cast<int>(request.size())) {
        error = "sending failed";
        return false;
    }
    wait.revents = 0;
    const int ready = WSAPoll(&wait, 1, timeoutMs);
    if (ready <= 0) {
        error = ready == 0 ? "no answer in " + std::to_string(timeoutMs) + " ms" : "waiting failed";
        return false;
    }
    // A length of 0 is an empty datagram and a valid answer. A negative one is usually the refusal
    // of a closed port, which arrives only after the send has succeeded.
    const int n = recv(s, buffer, sizeof buffer, 0);
    if (n < 0) {
        error = "nothing answers there";
        return false;
    }
    answer.assign(buffer, static_cast<std::size_t>(n));
    return true;
}

std::vector<std::string> ProgramArguments(int, char**)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // Starts at 1 to leave out the program's name. If the command line could not be split, `wide`
    // is null and the list stays empty.
    for (int i = 1; wide && i < count; ++i) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(n > 0 ? static_cast<std::size_t>(n) : 1u, '\0');
        if (n > 0)
            WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, utf8.data(), n, nullptr, nullptr);
        utf8.resize(std::strlen(utf8.c_str()));
        arguments.push_back(std::move(utf8));
    }
    // The array and its strings are one block, so one call frees them all; null is accepted.
    LocalFree(wide);
    return arguments;
}
