/*
 * Builds the filter strings for file choosers from the rows of kSaveFormats, so a new state row
 * reaches the Open chooser with no change here.
 */
#include "formats/SaveFormats.h"

std::string OpenChooserFilter()
{
    std::string emulators, states, batteries;
    for (const SaveFormatRow& row : kSaveFormats) {
        std::string& patterns = row.battery ? batteries : states;
        patterns += (patterns.empty() ? "" : ";") + std::string(row.patterns);
        if (!row.battery)
            emulators += (emulators.empty() ? "" : ", ") + std::string(row.emulator);
    }
    std::string shown = batteries;
    // Only the displayed name gets spaces; the pattern part keeps the semicolons that separate
    // patterns.
    for (char& c : shown)
        c = c == ';' ? ' ' : c;
    return "Save States (" + emulators + ")|" + states + "|Battery Saves (" + shown + ")|" + batteries +
           "|All Files (*.*)|*.*||";
}

std::string BatteryChooserFilter()
{
    // The first battery row decides the filter; a table with none leaves just the all-files entry.
    for (const SaveFormatRow& row : kSaveFormats) {
        if (!row.battery)
            continue;
        std::string shown = row.patterns;
        for (char& c : shown)
            c = c == ';' ? ' ' : c;
        return "Battery Saves (" + shown + ")|" + row.patterns + "|All Files (*.*)|*.*||";
    }
    return "All Files (*.*)|*.*||";
}
