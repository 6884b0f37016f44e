#pragma once
// Copies of a save as it was, made before the first write to it: in
// $POMANDER_BACKUP_DIR if set, else $XDG_DATA_HOME/pomander/backups
// (~/.local/share/pomander/backups), on Windows %LOCALAPPDATA%\Pomander\backups.
// A backup is named after the file, its folder's tag (a hash of the folder's
// path, so that two files of one name in two folders keep their backups
// apart), the UTC time and, where two fall in one second, a counter:
// "EarthBound.srm.@1a2b3c4d.20261225-175900.bak",
// "EarthBound.srm.@1a2b3c4d.20261225-175900-2.bak"; ".@1a2b3c4d.folder"
// beside them says which folder the tag stands for. The 30 newest of a file
// are kept. Backups made before the tag ("EarthBound.srm.20261225-175900.bak")
// are listed with every file of their name.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "io/IoResult.h"

inline constexpr int kBackupsKept = 30;

// The folder backups go to (not made yet, perhaps); empty when no folder can be named.
std::string BackupFolder();

struct Backup {
    std::string path;  // the backup's own path
    std::string of;    // the name of the file it was made of
    std::string folder;  // the folder that file was in; empty where not recorded
    std::string time;  // "2026-12-25 17:59:00 UTC"
    long long size = 0;
    std::string stamp;  // "20261225-175900" and its counter, as it sorts
};

// Writes `bytes`, the file at `filePath` as it is now, as a new backup,
// synced, and lets go of the oldest of that file beyond kBackupsKept. Its
// path in `made`. A failure says which step failed (IoStep::Create, Write,
// Sync); a backup folder that is no folder says so in `why`.
[[nodiscard]] IoResult WriteBackup(const std::string& filePath, const std::vector<std::uint8_t>& bytes,
                                   std::string& made, std::string* why = nullptr);
// The same for the open file `from` itself, its `size` bytes copied a piece
// at a time (a file's failed read is said as such).
[[nodiscard]] IoResult CopyToBackup(const std::string& filePath, std::FILE* from, long long size, std::string& made,
                                    std::string* why = nullptr);

// The backups of the file at `filePath` (of every file, when empty), newest first.
std::vector<Backup> ListBackups(const std::string& filePath = {});

// What is wrong with the backup folder, where it cannot hold backups (a link
// to nowhere, a file): empty where it can, or does not exist yet.
std::string BackupFolderProblem();
