#pragma once
// Everything the core asks of the operating system beyond standard C: how a
// save is opened, whether a path still names the open file, the advisory lock
// that keeps two writers apart, and syncing to the disk. The rest of the core
// and the command line reach the platform only through here.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "io/IoResult.h"

// Which file a stream is, and how long it was: what a write checks first.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    unsigned long long links = 1;  // the names (hard links) the file has
    long long modified = 0;        // when its bytes were last written, in the system's finest unit
    // When anything of it last changed (its bytes, its times, its names), in
    // nanoseconds of ChangeClock(): a time no program sets, 0 where unknown.
    long long changed = 0;
    bool regular = false;
    bool known = false;  // false for a stream with no file behind it
};

// The system's time, on the clock a file's `changed` time is taken from, in nanoseconds.
long long ChangeClock();

// Opens a save for reading or for update in binary mode, never waiting on a
// FIFO or a device; nullptr with errno set when it cannot be opened.
std::FILE* OpenSaveStream(const char* path, bool forUpdate);

// The open stream's file, or an unknown identity for a stream in memory.
// Returns false (errno set) when the system cannot say.
bool IdentityOf(std::FILE* stream, FileIdentity& identity);
// The file a path names now; false (errno set) when it names none.
bool IdentityOfPath(const char* path, FileIdentity& identity);

// Takes an exclusive advisory lock on the whole file without waiting:
// IoStep::Busy when another program holds it. A stream in memory needs none.
[[nodiscard]] IoResult LockSaveFile(std::FILE* stream);
void UnlockSaveFile(std::FILE* stream);

// Makes a new file at `path` for writing, only this user's to read unless
// `shared` (then as the user's files are made); nullptr (errno set, EEXIST
// when there is one already) when it cannot be made.
std::FILE* OpenNewFile(const char* path, bool shared = false);

// Makes a new or renamed file's name durable: its folder synced. A failure is
// said in the result's note, with `durable` false (the file itself is there).
[[nodiscard]] IoResult SyncFolderOf(const char* path);

// Makes what the file has taken durable on the disk (the stream is flushed first).
[[nodiscard]] IoResult SyncFile(std::FILE* stream);

// Replaces the file at `path` (a symbolic link's target) by `bytes`, whole:
// the new file is written beside it with its permissions, synced, renamed
// over it, and the folder synced. Until the rename the old file is as it
// was; a failure says which step failed and leaves it so. `beforeRename`,
// where given, is asked immediately before the rename whether the old file
// may still be replaced (another program may have changed it meanwhile); its
// failure is returned, with the new file removed. Where the file system can
// exchange two names (Linux), the new file is swapped in and `swappedOut` is
// asked whether the old file, now at the path it is given, is still the one
// read; if not, the two are swapped back and its failure returned. The
// temporary file is removed when SIGINT, SIGTERM or SIGHUP (on Windows, the
// console's closing) ends the program first, and leftovers of earlier writes
// to the file, over a minute old and held by no program, are removed before
// a new one is made. A rename that was done is
// a success: an owner that could not be kept, or a folder that could not be
// synced, is said in its note. `open`, a stream on the old file (locked,
// perhaps), is afterwards a stream on whichever file is at the path, the new
// one after a success (nullptr if that could not be opened): where an open
// file cannot be replaced, it is closed just before.
[[nodiscard]] IoResult ReplaceWholeFile(const char* path, const std::uint8_t* bytes, std::size_t size,
                                        std::FILE*& open, const std::function<IoResult()>& beforeRename = {},
                                        const std::function<IoResult(const char*)>& swappedOut = {});

// Makes the file at `path`, where there is none, holding `bytes`: written
// beside it, synced, and given the name only if no file has it meanwhile
// (IoStep::Create with EEXIST otherwise), so that a failure leaves no file.
[[nodiscard]] IoResult PutNewFile(const char* path, const std::uint8_t* bytes, std::size_t size);

// A datagram socket connected to HOST:PORT, so that only its answers come
// back; -1 with `error`.
int OpenDatagramSocket(const char* host, int port, std::string& error);
void CloseDatagramSocket(int socket);
// Sends one datagram and waits up to `timeoutMs` for one answer.
bool ExchangeDatagram(int socket, const std::string& request, std::string& answer, int timeoutMs, std::string& error);

// The program's arguments after its name, as UTF-8: `argv` on Linux; on
// Windows the wide command line, so that a path in any language ("ネス ü")
// arrives whatever the code page.
std::vector<std::string> ProgramArguments(int argc, char** argv);
