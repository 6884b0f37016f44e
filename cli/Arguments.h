#pragma once
// pomander-cli's command line, read into a CommandLine: the subcommand, its
// file, options and assignments. Options may stand anywhere after the
// subcommand, as "--member 2" or "--member=2"; "--" ends them.

#include <string>
#include <vector>

#include "Commands.h"

struct ParsedArguments {
    enum class Outcome { Show, Set, Check, Preset, Copy, Swap, Clear, Doctor, Backups, Restore, Exit };
    Outcome outcome = Outcome::Exit;
    CommandLine command;
    int exitCode = 0;     // for Exit
    std::string output;   // for Exit: the help or the version, for stdout
    std::string error;    // for Exit: what is wrong, for stderr
};

ParsedArguments ParseArguments(const std::vector<std::string>& arguments);  // without the program's name
