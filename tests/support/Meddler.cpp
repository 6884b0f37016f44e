// Another program that changes a save while pomander-cli writes it, for the
// preloaded library only. At the moment POMANDER_TEST_MEDDLE names, it does
// to the file at POMANDER_TEST_MEDDLE_PATH what POMANDER_TEST_MEDDLE_WAY says,
// once:
//   moments: "lock" (the file's lock just taken: after it was read),
//            "sync:N" (just before the Nth fsync), "synced:N" (just after it),
//            "rename" (just before the new file's rename over the old one, or
//            its exchange with it), "flush:N" (just before the Nth fflush of a
//            stream on the file: a write on its way to the file)
//   ways:    "replace" (POMANDER_TEST_MEDDLE_WITH's bytes renamed over it),
//            "rewrite" (those bytes written into the same file),
//            "rewrite-keeping-time" (the same, its time of last change put back),
//            "delete", "truncate" (to half), "grow" (by 100 bytes)

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int fsyncs = 0;
bool done = false;

template <class Function>
Function Real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<char> Bytes(const std::string& path)
{
    std::vector<char> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

void Put(const std::string& path, const std::vector<char>& bytes, int flags)
{
    const int fd = open(path.c_str(), flags, 0644);
    if (fd < 0)
        return;
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0)
            break;
        at += static_cast<std::size_t>(n);
    }
    close(fd);
}

void Meddle(const std::string& moment)
{
    if (done || Variable("POMANDER_TEST_MEDDLE") != moment)
        return;
    done = true;
    const std::string path = Variable("POMANDER_TEST_MEDDLE_PATH"), way = Variable("POMANDER_TEST_MEDDLE_WAY");
    struct stat info {};
    stat(path.c_str(), &info);
    if (way == "replace") {
        const std::string fresh = path + ".another";
        Put(fresh, Bytes(Variable("POMANDER_TEST_MEDDLE_WITH")), O_WRONLY | O_CREAT | O_TRUNC);
        Real<int (*)(const char*, const char*)>("rename")(fresh.c_str(), path.c_str());
    } else if (way == "rewrite") {
        Put(path, Bytes(Variable("POMANDER_TEST_MEDDLE_WITH")), O_WRONLY | O_TRUNC);
    } else if (way == "rewrite-keeping-time") {
        // As a program that puts the file's time back after it wrote it.
        Put(path, Bytes(Variable("POMANDER_TEST_MEDDLE_WITH")), O_WRONLY | O_TRUNC);
        const timespec times[2] = {info.st_atim, info.st_mtim};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    } else if (way == "delete") {
        unlink(path.c_str());
    } else if (way == "truncate") {
        truncate(path.c_str(), info.st_size / 2);
    } else if (way == "grow") {
        truncate(path.c_str(), info.st_size + 100);
    }
}

}  // namespace

extern "C" int flock(int fd, int operation)
{
    const int result = Real<int (*)(int, int)>("flock")(fd, operation);
    if (result == 0 && (operation & LOCK_EX))
        Meddle("lock");
    return result;
}

extern "C" int fflush(std::FILE* stream)
{
    static int flushes = 0;
    struct stat open {}, named {};
    if (stream && fstat(fileno(stream), &open) == 0 && stat(Variable("POMANDER_TEST_MEDDLE_PATH").c_str(), &named) == 0 &&
        open.st_ino == named.st_ino && open.st_dev == named.st_dev)
        Meddle("flush:" + std::to_string(++flushes));
    return Real<int (*)(std::FILE*)>("fflush")(stream);
}

extern "C" int fsync(int fd)
{
    const std::string n = std::to_string(++fsyncs);
    Meddle("sync:" + n);
    const int result = Real<int (*)(int)>("fsync")(fd);
    Meddle("synced:" + n);
    return result;
}

extern "C" int rename(const char* from, const char* to)
{
    Meddle("rename");
    return Real<int (*)(const char*, const char*)>("rename")(from, to);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    Meddle("rename");
    return Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fromFolder, from, toFolder, to,
                                                                                    flags);
}
