#pragma once
// A ZSNES state: known by its signature, with the game-state image at
// 41,992 (kStateImageBase), and written in place: each field's bytes in
// turn, checked against the file that was opened before and after each
// write, those the file holds already not at all, and one sync at the end.

#include <cstdint>
#include <cstdio>
#include <functional>

#include "game/PartyData.h"
#include "io/FileGuard.h"
#include "io/IoResult.h"

inline constexpr char kZsnesSignature[] = "ZSNES Save State File";
inline constexpr std::size_t kZsnesSignatureLength = sizeof kZsnesSignature - 1;

// Whether a file's first bytes are a ZSNES state's signature.
bool IsZsnesSignature(const std::uint8_t* head, std::size_t size);

// Writes an edit into a state in place: `writes` runs the party's writers,
// whose bytes go to the file one field at a time; before the first, the
// file is checked against `guard` and backed up (FileGuard::BeforeWrite).
// The caller holds the file's lock. A failure after some bytes reached the
// file says so in its `landed`; `changed` tells whether any did.
[[nodiscard]] IoResult PatchStateInPlace(std::FILE* stream, PartyData& party, FileGuard* guard,
                                         const std::function<IoResult()>& writes, bool* changed);
