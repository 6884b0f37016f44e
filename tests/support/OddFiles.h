#pragma once
// Files a user might choose that are not plain save states, shared by the
// editor's and the command-line tool's tests so both answer the same table.

#include <filesystem>
#include <functional>

#include "StateFixture.h"

struct OddFile {
    enum Outcome {
        Works,       // opened and edited normally
        Refused,     // opened, then refused with `reason`
        CannotOpen,  // the system refuses to open it for update
    };
    const char* what;
    std::function<std::filesystem::path(const TempDir&)> make;
    Outcome outcome;
    const char* reason;  // part of the refusal's text
};

const std::vector<OddFile>& OddFiles();
