/*
 * Keeps one table of save kinds and builds the file choosers' filter strings from it. The
 * accessors hand out references into a single list, which AddSaveFormat extends at its end. Both
 * filters walk that list afresh on each call, so a row added earlier appears in them with no
 * further work.
 */
#include "formats/SaveFormats.h"

#include "formats/ContainerFormat.h"
#include "formats/Containers.h"

using namespace containers;

namespace {

// Built on the first call, so a static initializer in another source file can already add a row. A
// deque's push_back leaves references to its elements valid, so a row handed out earlier survives
// later additions.
std::deque<SaveFormatRow>& Rows()
{
    // clang-format off
    static std::deque<SaveFormatRow> rows = {
        // name                  emulator     battery  patterns                                   open                    way home
        {"ZSNES state",          "ZSNES",     false,   "*.zs?",                                   nullptr,                WayHome::InPlace},
        {"battery save",         "",          true,    "*.srm;*.sav",                             nullptr,                WayHome::SlotCopies},
        {"Snes9x state, gzip",   "Snes9x",    false,   "*.[0-9][0-9][0-9];*.frz;*.oops;*.undo",  OpenGzipState,          WayHome::WholeFile},  // Snes9xState.cpp
        {"RetroArch RZIP",       "RetroArch", false,   "*.state;*.state[0-9]*;*.state.auto",      OpenRzip,               WayHome::WholeFile},  // RetroArchState.cpp
        {"Snes9x or RASTATE",    "",          false,   "",                                        OpenPlainState,         WayHome::WholeFile},  // Snes9xState.cpp, RetroArchState.cpp
        {"Mesen 2 state",        "Mesen",     false,   "*.mss",                                   OpenMesenState,         WayHome::WholeFile},  // MesenState.cpp
        {"bsnes state",          "",          false,   "",                                        OpenBsnesState,         WayHome::WholeFile},  // BsnesState.cpp
        {"wrapped battery save", "",          true,    "*.ves",                                   OpenWrappedBatterySave, WayHome::WholeFile},  // BatteryWrappers.cpp
        {"another program's",    "",          false,   "",                                        OpenForeign,            WayHome::Refused},    // ForeignFiles.cpp
    };
    // clang-format on
    return rows;
}

std::string Shown(std::string patterns)
{
    for (char& c : patterns)
        c = c == ';' ? ' ' : c;
    return patterns;
}

}  // namespace

const std::deque<SaveFormatRow>& SaveFormats()
{
    return Rows();
}

// The row is copied, but its strings are bare pointers and must outlive the list, as literals do.
void AddSaveFormat(const SaveFormatRow& row)
{
    Rows().push_back(row);
}

const SaveFormatRow& ZsnesStateRow()
{
    // Relies on the table's order: additions go to the end, so they do not shift this row or the
    // next.
    return Rows()[0];
}

const SaveFormatRow& BareBatterySaveRow()
{
    return Rows()[1];
}

std::string OpenChooserFilter()
{
    std::string emulators, states, batteries;
    for (const SaveFormatRow& row : SaveFormats()) {
        // An empty pattern would put a stray semicolon in the list.
        if (!*row.patterns)
            continue;
        std::string& patterns = row.battery ? batteries : states;
        patterns += (patterns.empty() ? "" : ";") + std::string(row.patterns);
        if (!row.battery && *row.emulator && emulators.find(row.emulator) == std::string::npos)
            emulators += (emulators.empty() ? "" : ", ") + std::string(row.emulator);
    }
    // With the built-in rows the battery part is "Battery Saves (*.srm *.sav
    // *.ves)|*.srm;*.sav;*.ves": spaces in the label, semicolons in the patterns.
    return "Save States (" + emulators + ")|" + states + "|Battery Saves (" + Shown(batteries) + ")|" + batteries +
           "|All Files (*.*)|*.*||";
}

std::string BatteryChooserFilter()
{
    std::string batteries;
    for (const SaveFormatRow& row : SaveFormats()) {
        if (row.battery && *row.patterns)
            batteries += (batteries.empty() ? "" : ";") + std::string(row.patterns);
    }
    // Otherwise the battery entry would have a label and no pattern.
    if (batteries.empty())
        return "All Files (*.*)|*.*||";
    return "Battery Saves (" + Shown(batteries) + ")|" + batteries + "|All Files (*.*)|*.*||";
}
