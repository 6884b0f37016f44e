#pragma once
// Every kind of save Pomander opens, as one list: each row's name, the
// chooser's patterns, how its files are known and opened, and the way an
// edit goes home to its file. Every file is known by its content (the two
// kinds without a container by the judge first: a ZSNES state by its
// signature, a bare battery save by its size); the patterns only choose what
// a chooser shows. A new format is a file of formats/ and a row here.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

struct OpenedContainer;  // formats/Containers.h

// How an edit reaches a kind of save's file.
enum class WayHome {
    InPlace,     // a ZSNES state: its fields patched in the file one by one (ZsnesState.h)
    SlotCopies,  // a bare battery save: the slot committed in the file copy by copy (BatterySave.h)
    WholeFile,   // a container: edited in memory, built again, put in place whole (WholeFile.h)
    Refused,     // known, and said what it is, but not opened
};

// Knows a container's files by their content and opens one down to its
// work RAM or bare battery save: nothing for a file of another kind; nothing
// with `error` for one of its kind that cannot be opened.
using OpenFormat = std::optional<OpenedContainer> (*)(const std::vector<std::uint8_t>& file, std::string& error);

struct SaveFormatRow {
    const char* name;      // "ZSNES state", "Mesen 2 state"
    const char* emulator;  // the chooser's group: "ZSNES"; empty for battery saves, which every emulator keeps
    bool battery;          // its game is a battery save's slot
    const char* patterns;  // ";"-separated; empty where another row's cover its files
    OpenFormat open;       // nothing for the two kinds the judge knows first
    WayHome home;
};

// The rows, in the order a file is tried against them.
const std::deque<SaveFormatRow>& SaveFormats();
// A format linked in beside the program's own (as a test's is): tried after them.
void AddSaveFormat(const SaveFormatRow& row);
// The rows of the two kinds without a container.
const SaveFormatRow& ZsnesStateRow();
const SaveFormatRow& BareBatterySaveRow();

// The Open chooser's filter, in the "Name|patterns|...||" form: the states,
// the battery saves, and every file.
std::string OpenChooserFilter();

// A chooser's filter for battery saves alone, and every file.
std::string BatteryChooserFilter();
