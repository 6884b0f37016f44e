#pragma once
// The outcome of one access to a save-state stream.

#include <string>

enum class IoStep {
    None,       // success
    Seek,
    Read,       // the byte read reported an error
    EndOfFile,  // the file ended before the bytes wanted
    Write,
    Flush,
    Sync,       // the file's bytes could not be made durable on the disk
};

struct IoResult {
    IoStep failed = IoStep::None;
    int error = 0;  // errno at the failure, or 0

    explicit operator bool() const { return failed == IoStep::None; }

    // A short English sentence fragment, e.g. "writing failed: No space left on device".
    std::string Describe() const;
};
