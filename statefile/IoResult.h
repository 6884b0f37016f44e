#pragma once
// The outcome of one access to a save-state stream.

#include <cerrno>
#include <string>

enum class IoStep {
    None,       // success
    Seek,
    Read,       // the byte read reported an error
    EndOfFile,  // the file ended before the bytes wanted
    Write,
    Flush,
    Sync,       // the file's bytes could not be made durable on the disk
    Replaced,   // the path no longer names the file that was opened
    Resized,    // the file's size is no longer what it was when opened
    Busy,       // another program holds the file's lock
    Lock,       // the file's lock could not be taken
    SlotChanged,  // a battery-save slot no longer holds the game being edited
    Create,     // the new file could not be made beside the old one
    Rename,     // the new file could not take the old one's place
};

struct IoResult {
    IoStep failed = IoStep::None;
    int error = 0;  // errno at the failure, or 0

    explicit operator bool() const { return failed == IoStep::None; }

    // A short English sentence fragment, e.g. "writing failed: No space left on device".
    std::string Describe() const;
};

// The failure of `step`, with the errno it left.
inline IoResult FailedAt(IoStep step)
{
    return IoResult{step, errno};
}
