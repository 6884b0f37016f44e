/*
 * Turns a failed step into text for the user: some steps return a finished phrase from the switch,
 * while the others only set the action in `what`, to which the end of the function adds "failed"
 * and the system's message for the error number.
 */
#include "io/IoResult.h"

#include <cstring>

std::string IoResult::Describe() const
{
    const char* what = "";
    switch (failed) {
    case IoStep::None: return "no error";
    case IoStep::EndOfFile: return "the file ended early";
    case IoStep::Replaced:
        // ENOENT gets here through FailedAt when looking up the path failed; FileGuard gives 0
        // when the path names a different file.
        return error == ENOENT ? "the file was renamed or deleted after it was opened: its path names no file now"
                               : "the file was renamed, replaced or deleted after it was opened";
    case IoStep::Resized: return "the file's size changed after it was opened";
    case IoStep::Changed:
        return "it was changed by another program since it was opened; open it again to edit what it holds now";
    case IoStep::Linked:
        // For this step `error` holds the count of names, not an errno.
        return "it has " + std::to_string(error) + " names (hard links), and a file written whole would keep only "
               "this one; copy it to a file of its own, edit that, and put it back";
    case IoStep::Build:
        return "it could not be built again in its own format: " + detail;
    case IoStep::Live: return detail;
    case IoStep::Backup: return "its backup could not be made first: " + detail;
    case IoStep::Busy: return "it is being written by another program; try again";
    case IoStep::SlotChanged:
        return "the slot no longer holds a game: another program changed the file; open it again";
    case IoStep::Lock: what = "locking the file"; break;
    case IoStep::Create: what = "creating the new file beside it"; break;
    case IoStep::Rename: what = "putting the new file in the old one's place"; break;
    case IoStep::Seek: what = "seeking"; break;
    case IoStep::Read: what = "reading"; break;
    case IoStep::Write: what = "writing"; break;
    case IoStep::Flush: what = "flushing to disk"; break;
    case IoStep::Sync: what = "syncing to disk"; break;
    }
    std::string text = std::string(what) + " failed";
    // 0 means no errno was recorded, and strerror would only add a text for success.
    if (error != 0)
        text += std::string(": ") + std::strerror(error);
    return text;
}
