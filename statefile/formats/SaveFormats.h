#pragma once
// The kinds of save Pomander opens, as a chooser lists them. Every file is
// known by its content (SaveFile.h, Containers.h): the patterns only choose
// what a chooser shows.

#include <string>

struct SaveFormatRow {
    const char* emulator;  // "ZSNES"; empty for a battery save, which every emulator keeps
    bool battery;
    const char* patterns;  // ";"-separated
};

// clang-format off
inline constexpr SaveFormatRow kSaveFormats[] = {
    // emulator     battery  patterns
    {"ZSNES",       false,   "*.zs?"},
    {"Snes9x",      false,   "*.[0-9][0-9][0-9];*.frz;*.oops;*.undo"},
    {"RetroArch",   false,   "*.state;*.state[0-9]*;*.state.auto"},
    {"Mesen",       false,   "*.mss"},
    {"",            true,    "*.srm;*.sav;*.ves"},
};
// clang-format on

// The Open chooser's filter, in the "Name|patterns|...||" form: the states,
// the battery saves, and every file.
std::string OpenChooserFilter();

// A chooser's filter for battery saves alone, and every file.
std::string BatteryChooserFilter();
