#include "formats/WholeFile.h"

#include <algorithm>

#include "formats/BatterySave.h"
#include "io/Platform.h"

namespace {

// The range of `inner` an edit of the party may change: the state's image
// from its base, or the whole battery save.
std::pair<std::size_t, std::size_t> PartyRange(const OpenedContainer& c)
{
    if (c.battery)
        return {0, c.inner.size()};
    const std::size_t from = std::min(c.inner.size(), c.imageBase);
    return {from, std::min(c.inner.size(), c.imageBase + kLastImageByte + 1)};
}

}  // namespace

// The container's file built again around its inner bytes as they are now,
// checked, and put in place of the old one; on a failure `restore` puts the
// inner bytes back. Under the file's lock, which the caller lets go.
IoResult PutContainerInPlace(std::FILE*& file, OpenedContainer& c, FileIdentity& identity, FileGuard* guard,
                             const std::function<void()>& restore, bool* changed)
{
    auto undo = [&](IoResult failed) {
        restore();
        return failed;
    };
    // A file written whole is a new file: other names of the old one would
    // keep the old bytes.
    if (FileIdentity now; IdentityOf(file, now) && now.links > 1) {
        IoResult failed{IoStep::Linked, static_cast<int>(now.links)};
        return undo(failed);
    }

    std::string error;
    const auto built = BuildContainer(c, error);
    if (built)
        error = CheckBuiltContainer(c, *built);
    if (!built || !error.empty()) {
        IoResult failed{IoStep::Build, 0};
        failed.detail = error;
        return undo(failed);
    }
    const std::vector<std::uint8_t>& bytes = *built;
    if (guard) {
        if (IoResult first = guard->BeforeWrite(); !first)
            return undo(first);
    }
    const std::string path = guard ? guard->Path() : std::string();
    // Afterwards `file` is the file at the path: the new one, kept open. Just
    // before the rename the old file must still be the one that was read.
    std::FILE* old = file;
    const IoResult replaced = ReplaceWholeFile(
        path.c_str(), bytes.data(), bytes.size(), file,
        [&]() -> IoResult { return guard ? guard->CheckUnchanged(old) : IoResult{}; },
        [&](const char* swappedOut) -> IoResult { return guard ? guard->CheckSwappedOut(old, swappedOut) : IoResult{}; });
    if (!replaced && file)
        return undo(replaced);
    if (!file) {
        // Nothing could be opened at the path afterwards: the caller has no file left.
        if (!replaced.landed.empty() && changed)
            *changed = true;
        if (replaced.landed.empty())
            restore();
        return replaced ? FailedAt(IoStep::Replaced) : replaced;
    }
    if (changed)
        *changed = true;
    if (IdentityOf(file, identity) && guard)
        guard->Reset(identity, bytes);
    return replaced;  // with its note, if any
}

IoResult WriteContainerEdit(std::FILE*& file, OpenedContainer& c, FileIdentity& identity, FileGuard* guard,
                            PartyData& party, int slot, const std::function<IoResult()>& writes, bool* changed)
{
    if (changed)
        *changed = false;
    if (const IoResult locked = LockSaveFile(file); !locked)
        return locked;
    const SaveStream memory(c.inner);
    // The party's writers touch only where the party lives: the state's image,
    // or the battery save. Those bytes are kept, to undo a failure and to
    // tell an edit that changes nothing.
    const std::pair<std::size_t, std::size_t> range = PartyRange(c);
    const std::size_t from = range.first, to = range.second;
    const std::vector<std::uint8_t> held(c.inner.begin() + static_cast<std::ptrdiff_t>(from),
                                         c.inner.begin() + static_cast<std::ptrdiff_t>(to));
    auto restore = [&] { std::copy(held.begin(), held.end(), c.inner.begin() + static_cast<std::ptrdiff_t>(from)); };
    auto undo = [&](IoResult failed) {
        // The bytes in memory go back to what the file holds.
        restore();
        UnlockSaveFile(file);
        return failed;
    };
    if (guard) {
        if (const IoResult same = guard->CheckUnchanged(file); !same)
            return undo(same);
    }
    // Into memory, as into a file of its own: a slot copy by copy, a state field by field.
    const IoResult written = party.place.sealed ? CommitSlotEdit(memory, party, slot, nullptr, writes, nullptr) : writes();
    if (!written) {
        IoResult failed = written;
        failed.landed.clear();  // only the bytes in memory had it
        return undo(failed);
    }
    if (std::equal(held.begin(), held.end(), c.inner.begin() + static_cast<std::ptrdiff_t>(from))) {
        // Every value was there already: the file is left as it is.
        UnlockSaveFile(file);
        return {};
    }
    const IoResult replaced = PutContainerInPlace(file, c, identity, guard, restore, changed);
    if (file)
        UnlockSaveFile(file);  // the old file's, or none on the new one
    return replaced;
}

