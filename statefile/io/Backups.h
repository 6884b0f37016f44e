#pragma once
// Copies of a save as it was, made before the first write to it: in
// $POMANDER_BACKUP_DIR if set, else $XDG_DATA_HOME/pomander/backups
// (~/.local/share/pomander/backups), on Windows %LOCALAPPDATA%\Pomander\backups.
// A backup is named after the file, the UTC time and, where two fall in one
// second, a counter: "EarthBound.srm.20261225-175900.bak",
// "EarthBound.srm.20261225-175900-2.bak". The 30 newest of a name are kept.

#include <cstdint>
#include <string>
#include <vector>

#include "io/IoResult.h"

inline constexpr int kBackupsKept = 30;

// The folder backups go to (not made yet, perhaps); empty when no folder can be named.
std::string BackupFolder();

struct Backup {
    std::string path;  // the backup's own path
    std::string of;    // the name of the file it was made of
    std::string time;  // "2026-12-25 17:59:00 UTC"
    long long size = 0;
    std::string stamp;  // "20261225-175900" and its counter, as it sorts
};

// Writes `bytes`, the file named `fileName` as it is now, as a new backup,
// synced, and lets go of the oldest of that name beyond kBackupsKept. Its
// path in `made`. A failure says which step failed (IoStep::Create, Write, Sync).
[[nodiscard]] IoResult WriteBackup(const std::string& fileName, const std::vector<std::uint8_t>& bytes,
                                   std::string& made);

// The backups in the folder, of the file named `fileName` (any, when empty), newest first.
std::vector<Backup> ListBackups(const std::string& fileName = {});
