// pomander-cli: shows and edits the party of an EarthBound save state or
// battery save from the command line, through the same core, limits and
// writers as the editor.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Arguments.h"
#include "Commands.h"
#include "io/Platform.h"

int main(int argc, char** argv)
{
    const ParsedArguments parsed = ParseArguments(ProgramArguments(argc, argv));
    // Anything that cannot have the memory it needs ends here, said, not aborted.
    try {
        switch (parsed.outcome) {
        case ParsedArguments::Outcome::Show: return Show(parsed.command);
        case ParsedArguments::Outcome::Set: return Set(parsed.command);
        case ParsedArguments::Outcome::Check: return Check(parsed.command);
        case ParsedArguments::Outcome::Preset: return ApplyPreset(parsed.command);
        case ParsedArguments::Outcome::Copy: return Copy(parsed.command);
        case ParsedArguments::Outcome::Swap: return Swap(parsed.command);
        case ParsedArguments::Outcome::Clear: return Clear(parsed.command);
        case ParsedArguments::Outcome::Doctor: return Doctor(parsed.command);
        case ParsedArguments::Outcome::Backups: return ListBackupsOf(parsed.command);
        case ParsedArguments::Outcome::Restore: return Restore(parsed.command);
        case ParsedArguments::Outcome::Exit: break;
        }
    } catch (const std::bad_alloc&) {
        std::fputs("pomander-cli: not enough memory to go on; what was said above was done, nothing more.\n", stderr);
        return kExitFile;
    }
    errno = 0;
    const bool written = std::fputs(parsed.output.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    const int error = errno;
    std::fputs(parsed.error.c_str(), stderr);
    if (!written) {
        std::fprintf(stderr, "pomander-cli: writing the output failed: %s\n", std::strerror(error ? error : EIO));
        return kExitFile;
    }
    return parsed.exitCode;
}
