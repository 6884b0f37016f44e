#include "FailingSync.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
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
    if (error != 0) {
        errno = error;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}

