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
    Changed,    // the file's bytes are no longer those that were read when it was opened
    Linked,     // the file has other names, which a whole-file write would part from it
    Busy,       // another program holds the file's lock
    Lock,       // the file's lock could not be taken
    SlotChanged,  // a battery-save slot no longer holds the game being edited
    Create,     // the new file could not be made beside the old one
    Rename,     // the new file could not take the old one's place
    Build,      // the file could not be built again in its own format
    Live,       // the running game did not take the edit (its `detail` says what reached it)
    Backup,     // the backup made before the first write could not be written (`detail`: why)
};

struct IoResult {
    IoResult() = default;
    IoResult(IoStep step, int errorNumber) : failed(step), error(errorNumber) {}

    IoStep failed = IoStep::None;
    int error = 0;  // errno at the failure, or 0
    // For IoStep::Build: what the built file got wrong; for IoStep::Live, what happened.
    std::string detail;
    // After a failure: what had already reached the file, as a sentence
    // ("Copy 1 of the slot holds the edit, …"); empty when nothing had.
    std::string landed;
    // After a success: what the user should still know ("the folder could
    // not be synced: …"); empty when nothing.
    std::string note;
    // After a success: false when the bytes are in place but could not be
    // made sure on the disk (the note says why).
    bool durable = true;

    explicit operator bool() const { return failed == IoStep::None; }

    // A short English sentence fragment, e.g. "writing failed: No space left on device".
    std::string Describe() const;
};

// The failure of `step`, with the errno it left.
inline IoResult FailedAt(IoStep step)
{
    return IoResult{step, errno};
}
