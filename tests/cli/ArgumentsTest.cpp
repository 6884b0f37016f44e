// pomander-cli's command line, read in process.

#include <gtest/gtest.h>

#include "Arguments.h"
#include "game/Edits.h"

// Checks the command-line parser and the field table behind `set` in process, by calling
// ParseArguments directly. The first test runs a table of argument lists through it and compares
// either the parsed command or the exit code and message. The second walks kEditFields and holds
// the help text and ParseAssignment to it, so a field added to the table must appear in both.
TEST(Arguments, SubcommandsOptionsAndAssignments)
{
    using O = ParsedArguments::Outcome;
    // A member or slot of -1 means the option was not given, so "--member=0" must come out as 0
    // and stay distinct from it. For an Exit row only the exit code and message are compared; its
    // other columns are filler.
    const struct {
        std::vector<std::string> arguments;
        O outcome;
        int exitCode;
        std::string path;
        int member, slot;
        bool json;
        std::vector<std::string> assignments;
        const char* message;  // in the output or the error
    } rows[] = {
        {{"show", "a.zst"}, O::Show, 0, "a.zst", -1, -1, false, {}, ""},
        {{"show", "--json", "a.zst", "--member", "2"}, O::Show, 0, "a.zst", 2, -1, true, {}, ""},
        {{"show", "a.srm", "--slot=3", "--member=0"}, O::Show, 0, "a.srm", 0, 3, false, {}, ""},
        {{"set", "a.zst", "--member", "1", "level=5", "hp=3"}, O::Set, 0, "a.zst", 1, -1, false, {"level=5", "hp=3"}, ""},
        {{"set", "--member", "1", "--", "-odd.zst", "--weird=1"}, O::Set, 0, "-odd.zst", 1, -1, false, {"--weird=1"}, ""},
        {{}, O::Exit, 1, "", -1, -1, false, {}, "a subcommand is required"},
        {{"sho", "a.zst"}, O::Exit, 1, "", -1, -1, false, {}, "unknown subcommand \"sho\""},
        {{"--version"}, O::Exit, 0, "", -1, -1, false, {}, "pomander-cli 1.0.0.1\n"},
        {{"--help"}, O::Exit, 0, "", -1, -1, false, {}, "Subcommands:"},
        {{"set", "--help"}, O::Exit, 0, "", -1, -1, false, {}, "goods[0..13]"},
        {{"show", "a.zst", "--member", "4"}, O::Exit, 1, "", -1, -1, false, {}, "--member takes 0 to 3, not \"4\""},
        {{"show", "a.zst", "--member", "x"}, O::Exit, 1, "", -1, -1, false, {}, "not \"x\""},
        {{"show", "a.zst", "--member"}, O::Exit, 1, "", -1, -1, false, {}, "--member needs a number"},
        {{"set", "a.srm", "--slot", "0", "money=1"}, O::Exit, 1, "", -1, -1, false, {}, "--slot takes 1 to 3"},
        {{"set", "a.zst", "--json", "money=1"}, O::Exit, 1, "", -1, -1, false, {}, "unknown option --json for set"},
        {{"show", "a.zst", "b.zst"}, O::Exit, 1, "", -1, -1, false, {}, "one too many"},
        {{"show"}, O::Exit, 1, "", -1, -1, false, {}, "FILE is required"},
        {{"set", "a.zst", "--member", "0"}, O::Exit, 1, "", -1, -1, false, {}, "set needs FIELD=VALUE"},
        {{"show", "--retroarch="}, O::Exit, 1, "", -1, -1, false, {}, "--retroarch= gives no address"},
    };
    for (const auto& row : rows) {
        std::string line;
        for (const std::string& a : row.arguments)
            line += a + " ";
        SCOPED_TRACE(line);
        const ParsedArguments parsed = ParseArguments(row.arguments);
        EXPECT_EQ(parsed.outcome, row.outcome);
        if (row.outcome == O::Exit) {
            EXPECT_EQ(parsed.exitCode, row.exitCode);
            // Output and error are searched together, so this alone doesn't tell which stream held
            // the message; the next check requires error text exactly when the exit code is not 0.
            EXPECT_NE((parsed.output + parsed.error).find(row.message), std::string::npos) << parsed.output << parsed.error;
            EXPECT_EQ(parsed.error.empty(), row.exitCode == 0);
            continue;
        }
        EXPECT_EQ(parsed.command.path, row.path);
        EXPECT_EQ(parsed.command.member, row.member);
        EXPECT_EQ(parsed.command.slot, row.slot);
        EXPECT_EQ(parsed.command.json, row.json);
        EXPECT_EQ(parsed.command.assignments, row.assignments);
    }
}

// The help of set is made from the table of fields: every key in it is
// listed, and every key listed is one set takes.
TEST(Arguments, TheHelpOfSetListsEveryFieldItTakes)
{
    const std::string help = ParseArguments({"set", "--help"}).output;
    for (const EditField& row : kEditFields) {
        SCOPED_TRACE(row.key);
        // The line break and indent before the key and the "[0.." or space after it make the whole
        // key match, not part of a longer one: "goods" is sought as "goods[0..", "level" as "level
        // ".
        const std::string key = std::string("\n  ") + row.key + (IsIndexed(row.kind) ? "[0.." : " ");
        EXPECT_NE(help.find(key), std::string::npos) << help;
        // Fresh for each row, so a field set by an earlier key can't satisfy the last check.
        PartyEdit edit;
        const std::string assignment = std::string(row.key) + (IsIndexed(row.kind) ? "[0]" : "") + "=0";
        const auto error = ParseAssignment(assignment, edit);
        // A field may refuse the value 0 for its own reasons; only an unknown key fails here. The
        // message is dereferenced only on failure, when there is an error to print.
        EXPECT_TRUE(!error || error->find("unknown field") == std::string::npos) << *error;
        // Must hold even where the value was refused.
        EXPECT_EQ(edit.field, row.field);
    }
}
