#pragma once
// pomander-cli's two commands, given the command line already parsed.
//
// Exit codes: 0 success; 1 bad usage or bad values (nothing written);
// 2 a file that cannot be opened, is refused, or hit an I/O error; 3 a
// battery save the game would lose a game of (doctor); 4 a value the game
// could not have made (check).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr int kExitUsage = 1;
inline constexpr int kExitFile = 2;

struct CommandLine {
    std::string path;
    int member = -1;  // all members, or none given
    int slot = -1;    // a battery save's slot, 1 to 3, or none given
    bool json = false;
    bool noBackup = false;  // --no-backup: write without a backup first
    bool retroarch = false;       // the game running in RetroArch instead of a file
    std::string retroarchAddress;  // "HOST:PORT", or empty for 127.0.0.1:55355
    std::vector<std::string> assignments;
    std::string backup;  // restore: the backup to put back
    // copy, swap, clear: the other file and slots
    std::string target;   // copy: TO
    int fromSlot = -1;    // copy: --from-slot
    int toSlot = -1;      // copy: --to-slot
    int with = -1;        // swap: --with
    bool replace = false; // copy: --replace
    bool force = false;   // restore: --force, a backup of another kind than the file
    bool repair = false;  // doctor: --repair
    std::string preset;   // preset: its NAME, "heal", "level=30"
    std::optional<std::uint32_t> seed;  // preset: --seed
};

int Show(const CommandLine& command);
int Set(const CommandLine& command);
// Each value the game could not have made; exit 0 when there is none,
// kExitNotByTheGame when there is.
inline constexpr int kExitNotByTheGame = 4;
int Check(const CommandLine& command);
// A preset (heal, revive, level=N, max, legal) as set writes edits.
int ApplyPreset(const CommandLine& command);
// A game from a state, a battery slot or the running game into a battery
// slot, as the game's save writes one; or a slot to another of the same save.
int Copy(const CommandLine& command);
// Two slots of a battery save exchanged, or one erased, as the file menu does.
int Swap(const CommandLine& command);
int Clear(const CommandLine& command);
// What the game will do with a battery save at its next power-on; with
// --repair, the sure repairs made. Exit 0 when the game would lose nothing,
// kExitWouldLose when it would.
inline constexpr int kExitWouldLose = 3;
int Doctor(const CommandLine& command);
// The backups of a file (its name), or all, newest first.
int ListBackupsOf(const CommandLine& command);
// A backup put back in place of a file, through the safe whole-file replace
// (the file backed up first).
int Restore(const CommandLine& command);
