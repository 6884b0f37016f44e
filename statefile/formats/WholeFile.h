#pragma once
// A save held in memory (every container: gzip, RZIP, RASTATE, Mesen, a
// wrapped battery save): an edit is made in its bytes there, then the file
// is built again in its own format, opened again and compared with what was
// meant, and put in place of the old one whole (ReplaceWholeFile).

#include <cstdio>
#include <functional>

#include "formats/Containers.h"
#include "game/PartyData.h"
#include "io/FileGuard.h"
#include "io/IoResult.h"
#include "io/Platform.h"

// Writes an edit into the container's bytes in memory (a battery slot copy
// by copy, a state field by field) and then the whole file, under the
// file's lock: an edit that changes no byte writes nothing; a file with
// other names (hard links) is not written whole. Afterwards `file` is the
// new file, opened again, `identity` its identity and `guard` checks for it.
// On a failure the bytes in memory are as the file holds them.
[[nodiscard]] IoResult WriteContainerEdit(std::FILE*& file, OpenedContainer& c, FileIdentity& identity,
                                          FileGuard* guard, PartyData& party, int slot,
                                          const std::function<IoResult()>& writes, bool* changed);

// The container's file built again around its inner bytes as they are now,
// checked, and put in place of the old one; on a failure `restore` puts the
// inner bytes back. Under the file's lock, which the caller lets go.
[[nodiscard]] IoResult PutContainerInPlace(std::FILE*& file, OpenedContainer& c, FileIdentity& identity,
                                           FileGuard* guard, const std::function<void()>& restore, bool* changed);
