#pragma once
// Backups made by the programs under test go to a folder of the test
// program's own, removed when it ends, never to the user's: every test
// program that writes a save includes this once. A test of the backups
// themselves names its own folder.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string kTestBackupFolder = [] {
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("pomander-test-backups-" + std::to_string(getpid()))).string();
    setenv("POMANDER_BACKUP_DIR", folder.c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(std::getenv("POMANDER_BACKUP_DIR"), ignored);
    });
    return folder;
}();
