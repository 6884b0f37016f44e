/*
 * Decides whether an open stream can be taken as a save by its size, its file type and, where a
 * path is given, whether that path still leads to the same file. The contents are never read, so a
 * good result says nothing about what the bytes hold. CheckStateFile gathers the facts and leaves
 * the size to BySize; Describe turns the result into a sentence.
 */
#include "StateFileCheck.h"

#include <sys/stat.h>

#include "BatterySave.h"
#include "Layout.h"

namespace {

// Judges a file by its size alone.
StateFileCheck BySize(long long size, const SaveKind* expected)
{
    // An expected kind settles the branch, so NotABatterySave comes only when a battery save was
    // expected. With none given, exactly kBatterySaveSize bytes means a battery save and any other
    // size is tried as a state.
    const bool battery = expected ? *expected == SaveKind::BatterySave : size == kBatterySaveSize;
    if (battery)
        return {size == kBatterySaveSize ? StateFileProblem::None : StateFileProblem::NotABatterySave, size,
                SaveKind::BatterySave};
    return {size < kMinimumStateSize ? StateFileProblem::TooShort : StateFileProblem::None, size, SaveKind::State};
}

}  // namespace

StateFileCheck CheckStateFile(std::FILE* stream, const char* path, const SaveKind* expected)
{
    const int fd = fileno(stream);
    if (fd >= 0) {
        struct stat info {};
        if (fstat(fd, &info) != 0)
            return {StateFileProblem::Unreadable, 0};
        if (!S_ISREG(info.st_mode))
            return {StateFileProblem::NotRegularFile, 0};
        const long long size = info.st_size;
        if (path) {
            struct stat named {};
            if (stat(path, &named) != 0)
                return {StateFileProblem::Moved, size};
            // Device and inode together identify a file. The stream keeps the old file open after
            // another is renamed over the path, so this comparison is what notices the swap.
            if (named.st_dev != info.st_dev || named.st_ino != info.st_ino)
                return {StateFileProblem::Replaced, size};
        }
        return BySize(size, expected);
    }

    // A stream with no descriptor behind it (a memory or cookie stream) can
    // still be measured by seeking to its end.
    const long here = std::ftell(stream);
    if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0)
        return {StateFileProblem::Unreadable, 0};
    const long long size = std::ftell(stream);
    // The position is put back before the size is tested, so a failed measurement does not leave
    // the stream at its end.
    if (std::fseek(stream, here, SEEK_SET) != 0 || size < 0)
        return {StateFileProblem::Unreadable, 0};
    return BySize(size, expected);
}

std::string StateFileCheck::Describe() const
{
    switch (problem) {
    case StateFileProblem::None:
        return kind == SaveKind::BatterySave ? "It is a battery save." : "It is a complete save state.";
    case StateFileProblem::NotABatterySave:
        return "It is now " + std::to_string(size) + " bytes long: a battery save has exactly " +
               std::to_string(kBatterySaveSize) + " bytes. Open it again.";
    case StateFileProblem::NotRegularFile:
        return "It is not a regular file.";
    case StateFileProblem::TooShort:
        return "It is only " + std::to_string(size) + " bytes long, too short to hold a party: a save state has at least " +
               std::to_string(kMinimumStateSize) + " bytes.";
    case StateFileProblem::Unreadable:
        return "Its size could not be read.";
    case StateFileProblem::Moved:
        return "It is no longer there: it was renamed, moved or deleted after it was opened. Open it again.";
    case StateFileProblem::Replaced:
        return "Another file has taken its place since it was opened. Open it again.";
    }
    return {};
}
