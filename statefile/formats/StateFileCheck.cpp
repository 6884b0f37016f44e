/*
 * Decides whether an open stream can be used as a save state or a battery save. CheckStateFile
 * asks for the identity of the file behind the stream, compares it with what the path names now if
 * a path is given, and leaves the size to BySize. A stream without a known identity is measured by
 * seeking, and its path is not compared. Describe turns the result into a sentence.
 */
#include "formats/StateFileCheck.h"

#include "formats/BatterySave.h"
#include "game/Layout.h"
#include "io/Platform.h"

namespace {

// Judges a file by its size alone.
StateFileCheck BySize(long long size, const SaveKind* expected)
{
    // An expected kind overrules the size: 8,191 bytes is NotABatterySave when a battery save is
    // expected, but is judged as a state when nothing is.
    const bool battery = expected ? *expected == SaveKind::BatterySave : size == kBatterySaveSize;
    if (battery)
        return {size == kBatterySaveSize ? StateFileProblem::None : StateFileProblem::NotABatterySave, size,
                SaveKind::BatterySave};
    return {size < kMinimumStateSize ? StateFileProblem::TooShort : StateFileProblem::None, size, SaveKind::State};
}

}  // namespace

StateFileCheck CheckStateFile(std::FILE* stream, const char* path, const SaveKind* expected)
{
    FileIdentity open;
    if (!IdentityOf(stream, open))
        return {StateFileProblem::Unreadable, 0};
    if (open.known) {
        if (!open.regular)
            return {StateFileProblem::NotRegularFile, 0};
        if (path) {
            FileIdentity named;
            if (!IdentityOfPath(path, named))
                return {StateFileProblem::Moved, open.size};
            // An inode number is unique only within its device, so both must match.
            if (named.device != open.device || named.inode != open.inode)
                return {StateFileProblem::Replaced, open.size};
        }
        return BySize(open.size, expected);
    }

    // A stream with no file behind it (a memory or cookie stream) can still
    // be measured by seeking to its end.
    const long here = std::ftell(stream);
    // The position is kept so that measuring does not move the caller's place in the stream.
    if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0)
        return {StateFileProblem::Unreadable, 0};
    const long long size = std::ftell(stream);
    // The seek back comes first in the test, so it is tried even when the size could not be read.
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
