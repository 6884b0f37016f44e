#include "FailingSync.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace FailingSync {
int errorToGive = 0;
int calls = 0;
}  // namespace FailingSync

extern "C" int fsync(int fd)
{
    ++FailingSync::calls;
    int error = FailingSync::errorToGive;
    if (const char* fromEnvironment = std::getenv("POMANDER_TEST_FSYNC_ERRNO"))
        error = std::atoi(fromEnvironment);
    // Only a folder's sync, as after a rename.
    struct stat info {};
    if (const char* forFolders = std::getenv("POMANDER_TEST_DIR_FSYNC_ERRNO");
        forFolders && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
        error = std::atoi(forFolders);
    if (error != 0) {
        errno = error;
        return -1;
    }
    // The program ended by a signal as it syncs a file (not a folder): as a user's Ctrl+C would.
    if (const char* signal = std::getenv("POMANDER_TEST_SIGNAL_AT_FSYNC");
        signal && fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        raise(std::atoi(signal));
    return static_cast<int>(syscall(SYS_fsync, fd));
}

