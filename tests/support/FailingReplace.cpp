// Stand-ins for the calls of a whole-file replace, for the preloaded library
// only: each fails with the errno its variable gives, and otherwise is the C
// library's own. (The C library's streams do not go through them.)

#include <dlfcn.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>

namespace {

int ErrorFor(const char* variable)
{
    const char* value = std::getenv(variable);
    return value ? std::atoi(value) : 0;
}

template <class Function>
Function Real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int mkstemp(char* pattern)
{
    if (const int error = ErrorFor("POMANDER_TEST_MKSTEMP_ERRNO")) {
        errno = error;
        return -1;
    }
    return Real<int (*)(char*)>("mkstemp")(pattern);
}

extern "C" ssize_t write(int fd, const void* bytes, size_t count)
{
    if (fd > 2) {
        if (const int error = ErrorFor("POMANDER_TEST_WRITE_ERRNO")) {
            errno = error;
            return -1;
        }
    }
    return Real<ssize_t (*)(int, const void*, size_t)>("write")(fd, bytes, count);
}

extern "C" int rename(const char* from, const char* to)
{
    if (const int error = ErrorFor("POMANDER_TEST_RENAME_ERRNO")) {
        errno = error;
        return -1;
    }
    return Real<int (*)(const char*, const char*)>("rename")(from, to);
}

// Linux exchanges the new file with the old one, or gives a new one its name only where there is none.
extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    if (const int error = ErrorFor("POMANDER_TEST_RENAME_ERRNO")) {
        errno = error;
        return -1;
    }
    return Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fromFolder, from, toFolder, to,
                                                                                    flags);
}
