// pomander-cli: shows and edits the party of an EarthBound save state or
// battery save from the command line, through the same core, limits and
// writers as the editor. This file only reads the command line.

#include <CLI/CLI.hpp>

#include <cstring>
#include <iostream>

#include "Commands.h"
#include "Layout.h"
#include "Resources.h"

int main(int argc, char** argv)
{
    CLI::App app{"Shows and edits the party in an EarthBound save state written by ZSNES, or in the game's own battery "
                 "save (.srm).",
                 "pomander-cli"};
    app.set_version_flag("--version", std::string("pomander-cli ") + kProductVersion);
    app.require_subcommand(1);

    CommandLine command;

    CLI::App* show = app.add_subcommand("show", "Show the money and the party, or one member; a battery save's slots");
    show->add_option("FILE", command.path, "The ZSNES state or battery save (.srm)")->required();
    show->add_option("--slot", command.slot, "In a battery save, the slot to show, 1 to 3")->check(CLI::Range(1, 3));
    show->add_option("--member", command.member, "Only this member, 0 to 3")->check(CLI::Range(0, kMemberCount - 1));
    show->add_flag("--json", command.json, "Print JSON instead of text");

    CLI::App* set = app.add_subcommand("set", "Change fields in place, within the editor's limits");
    set->add_option("FILE", command.path, "The ZSNES state or battery save (.srm)")->required();
    set->add_option("--slot", command.slot, "In a battery save, the slot to change, 1 to 3")->check(CLI::Range(1, 3));
    set->add_option("--member", command.member, "The member whose fields change, 0 to 3")
        ->check(CLI::Range(0, kMemberCount - 1));
    set->add_option("FIELD=VALUE", command.assignments,
                    "name, level, exp, hp, maxhp, pp, maxpp, offense, defense, speed, guts, vitality, iq, luck, "
                    "base.offense ... base.luck (what the game recomputes the statistics from), "
                    "goods[0..13] (an item id or exact name), money, bank")
        ->required();
    set->footer("Examples:\n  pomander-cli set Mother2.zst --member 0 level=50 hp=300 'goods[0]=Cookie' money=5000\n"
                "  pomander-cli set EarthBound.srm --slot 1 --member 2 level=40\n"
                "Close the emulator first: a running emulator writes its own copy back over the edit.");

    // Without this, a misspelt subcommand is reported as a missing one.
    if (argc > 1 && argv[1][0] != '-' && std::strcmp(argv[1], "show") != 0 && std::strcmp(argv[1], "set") != 0) {
        std::cerr << "pomander-cli: unknown subcommand \"" << argv[1] << "\": use show or set (see --help)\n";
        return kExitUsage;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : kExitUsage;
    }
    if (*show)
        return Show(command);
    return Set(command);
}
