/*
 * Turns the words of the command line, the subcommand first, into a ParsedArguments: either an
 * outcome with its CommandLine filled in, or a text to print with an exit code. ParseArguments
 * handles show, check, set and preset itself and hands the other subcommands to ParseBackupCommand
 * or ParseSlotCommand. Each of these runs its own ArgumentWalk to the end, acting on options as
 * they come, and judges the positional words only afterwards, since what they mean can depend on
 * an option given after them. The first refusal ends the parse. Only the form is judged here:
 * paths, assignments, preset names and RetroArch addresses are passed on as typed.
 */
#include "Arguments.h"

#include <charconv>
#include <optional>

#include "game/Edits.h"
#include "game/Layout.h"
#include "Resources.h"
#include "live/RetroArch.h"

namespace {

// The help texts are prose beside the parsers, not made from them. A new option, a changed range
// or a new subcommand has to be written here, in the subcommand's own help and in the parser that
// accepts it.
const char kMainHelp[] =
    "Shows and edits the party in an EarthBound save state of ZSNES, Snes9x, RetroArch or Mesen 2,\n"
    "or in the game's own battery save (.srm, bare or wrapped).\n"
    "\n"
    "Usage: pomander-cli show FILE [--slot N] [--member M] [--json]\n"
    "       pomander-cli set FILE [--slot N] [--member M] FIELD=VALUE...\n"
    "       pomander-cli check FILE [--slot N] [--member M] [--json]\n"
    "       pomander-cli preset FILE NAME [--slot N] [--member M] [--seed S]\n"
    "       pomander-cli show|set|check|preset --retroarch[=HOST:PORT] ...\n"
    "       pomander-cli copy FROM [--from-slot N] TO --to-slot M [--replace]\n"
    "       pomander-cli swap SAVE --slot N --with M\n"
    "       pomander-cli clear SAVE --slot N\n"
    "       pomander-cli doctor SAVE [--repair] [--json]\n"
    "       pomander-cli backups [FILE]\n"
    "       pomander-cli restore BACKUP FILE\n"
    "\n"
    "Subcommands:\n"
    "  show          Show the money and the party, or one member; a battery save's slots\n"
    "  set           Change fields in place, within the editor's limits\n"
    "  check         Say each value the game could not have made (exit 4 when there is one)\n"
    "  preset        Heal, revive, level up, max out or make legal, as the game would\n"
    "  copy          Put a game from a state, a battery slot or the running game into a battery slot\n"
    "  swap          Exchange two slots of a battery save\n"
    "  clear         Erase a slot of a battery save, as the game's Delete does\n"
    "  doctor        Say what the game will do with a battery save at its next power-on; repair it\n"
    "  backups       List the backups made before each write, newest first\n"
    "  restore       Put a backup back in place of a file (backing the file up first)\n"
    "\n"
    "Options:\n"
    "  -h, --help    Print this help and exit (after a subcommand: its help)\n"
    "  --version     Print the version and exit\n";

// The default address is typed out in this text, while the error in TakeRetroArch builds it from
// RetroArchAddress, so a changed default shows up there by itself but not here.
const char kShowHelp[] =
    "Show the money and the party, or one member; a battery save's slots.\n"
    "\n"
    "Usage: pomander-cli show FILE [--slot N] [--member M] [--json]\n"
    "\n"
    "  FILE          The save state or battery save, known by its content\n"
    "  --slot N      In a battery save, the slot to show, 1 to 3 (without it: the list of slots)\n"
    "  --member M    Only this member, 0 to 3\n"
    "  --json        Print JSON instead of text\n"
    "  --retroarch[=HOST:PORT]\n"
    "                The game running in RetroArch (Network Commands on; 127.0.0.1:55355;\n"
    "                an IPv6 address in brackets, [::1]:55355)\n"
    "  -h, --help    Print this help and exit\n";

// check shares its parsing with show, down to the same options, so an option added for one of them
// is accepted for the other unless the parser tells them apart.
const char kCheckHelp[] =
    "Say each value of the party that the game itself could not have made: a level past 99,\n"
    "experience below the level's, base statistics outside what the game's level-ups give the\n"
    "character at that level, maximum HP or PP below it, HP or PP above the maximum, PP for Jeff,\n"
    "money past the game's caps, items the game does not have, equipment the member may not\n"
    "equip, unpacked goods, afflictions the game never sets. Experience past the next level is a\n"
    "note: the game raises the level after the next battle won.\n"
    "\n"
    "Usage: pomander-cli check FILE [--slot N] [--member M] [--json]\n"
    "\n"
    "  FILE          The save state or battery save, known by its content\n"
    "  --slot N      In a battery save, the slot to check, 1 to 3\n"
    "  --member M    Only this member (and the party's own money and stored goods), 0 to 3\n"
    "  --json        Print JSON instead of text\n"
    "  --retroarch[=HOST:PORT]\n"
    "                The game running in RetroArch\n"
    "  -h, --help    Print this help and exit\n"
    "\n"
    "Exit status: 0 when the game could have made every value, 4 when it could not\n"
    "(the values are listed), 1 or 2 as for the other commands.\n"
    "\n"
    "Example:\n"
    "  pomander-cli check EarthBound.srm --slot 1\n";

// Of the names, level=N alone holds an equals sign. ParseArguments has to allow for the others,
// which look like a file name when --retroarch is given.
const char kPresetHelp[] =
    "Change the party as the game itself would, and print each change as \"old -> new\".\n"
    "\n"
    "Usage: pomander-cli preset FILE NAME [--slot N] [--member M] [--seed S] [--no-backup]\n"
    "\n"
    "NAME is one of:\n"
    "  heal          HP and PP at their maxima (the meters too), every affliction cured\n"
    "  revive        Every affliction cured, and HP at least 1\n"
    "  level=N       The game's level-ups from the member's level to N (at most 99), one by one,\n"
    "                the random part drawn from --seed S (printed, to make the same again);\n"
    "                experience at the table's threshold for N. A level is never lowered.\n"
    "  max           Level 99 as the game's level-ups reach at best, then heal\n"
    "  legal         Each value that check names brought to the nearest the game could have made\n"
    "\n"
    "  --member M    Only this member, 0 to 3 (without it: every member the party has met)\n"
    "  --slot N      In a battery save, the slot to change, 1 to 3\n"
    "  --seed S      The level-ups' random part, 0 to 4294967295\n"
    "  --no-backup   Write without first copying the file to the backup folder\n"
    "  --retroarch[=HOST:PORT]\n"
    "                The game running in RetroArch\n"
    "\n"
    "Examples:\n"
    "  pomander-cli preset Mother2.zst heal\n"
    "  pomander-cli preset EarthBound.srm --slot 1 --member 1 level=30 --seed 7\n"
    "  pomander-cli preset Mother2.zst legal\n";

const char kBackupsHelp[] =
    "List the backups that were made of a file before each write to it, newest first, with their\n"
    "size and time (UTC): of FILE's name, or of every file.\n"
    "\n"
    "Usage: pomander-cli backups [FILE]\n"
    "\n"
    "The folder: $POMANDER_BACKUP_DIR if set, else $XDG_DATA_HOME/pomander/backups\n"
    "(~/.local/share/pomander/backups); on Windows %LOCALAPPDATA%\\Pomander\\backups.\n"
    "Backups are kept by the file's folder: two files of one name in two folders keep their own.\n"
    "The 30 newest of each file are kept.\n";

// The order BACKUP, then FILE is what ParseBackupCommand relies on: both are plain paths, and
// nothing in the parse could notice them exchanged.
const char kRestoreHelp[] =
    "Put a backup back in place of FILE, whole, as a file written whole is: beside it, synced, renamed\n"
    "over it. FILE, as it is, is backed up first. A backup that is no save Pomander knows, or not the\n"
    "same kind of save as FILE (a state over a battery save, another format), is refused.\n"
    "\n"
    "Usage: pomander-cli restore BACKUP FILE [--no-backup] [--force]\n"
    "\n"
    "  --no-backup   Do not back FILE up first\n"
    "  --force       Put it back even where it is not the same kind of save as FILE\n"
    "\n"
    "Example:\n"
    "  pomander-cli backups EarthBound.srm\n"
    "  pomander-cli restore ~/.local/share/pomander/backups/EarthBound.srm.@1a2b3c4d.20261225-175900.bak EarthBound.srm\n";

// The two usage lines are the two counts of positional words that ParseSlotCommand accepts: FROM
// and TO, or TO alone when --retroarch stands in for FROM.
const char kCopyHelp[] =
    "Put a game into a slot of a battery save as the game's own save writes one: from a save state of\n"
    "any format Pomander reads (the game in its work RAM, with the play time the game would save), from\n"
    "a slot of a battery save (as the game shows it), or from the game running in RetroArch.\n"
    "\n"
    "Usage: pomander-cli copy FROM [--from-slot N] TO --to-slot M [--replace] [--no-backup]\n"
    "       pomander-cli copy --retroarch[=HOST:PORT] TO --to-slot M [--replace] [--no-backup]\n"
    "\n"
    "  --from-slot N With a battery save as FROM: its slot, 1 to 3\n"
    "  --to-slot M   The slot of TO, 1 to 3\n"
    "  --replace     Put the game over a game the slot holds\n"
    "  --no-backup   Write without first copying TO to the backup folder\n"
    "\n"
    "TO is a battery save, bare or in any wrapper Pomander writes; one that does not exist is made\n"
    "(8,192 bytes, every other slot empty). Both copies of the slot are written, each sealed and synced\n"
    "before the next. Save the state on the overworld, out of battle and out of a cut-scene: a game\n"
    "taken on a ladder, a rope, stairs, an escalator or a bicycle is warned about.\n"
    "\n"
    "Example:\n"
    "  pomander-cli copy \"EarthBound (USA).state1\" \"EarthBound (USA).srm\" --to-slot 1\n";

const char kSwapHelp[] =
    "Exchange two slots of a battery save, both copies of each, as they are.\n"
    "\n"
    "Usage: pomander-cli swap SAVE --slot N --with M [--no-backup]\n";

const char kClearHelp[] =
    "Erase a slot of a battery save, both copies, as the game's Delete does.\n"
    "\n"
    "Usage: pomander-cli clear SAVE --slot N [--no-backup]\n";

// The options --repair and --json are accepted for doctor alone among the slot commands;
// --no-backup is shared with copy, swap and clear.
const char kDoctorHelp[] =
    "Say what the game will do with a battery save at its next power-on: for the version word and each\n"
    "slot, what it finds, what it does (wipe all 8 KiB, erase a copy, restore one copy from the other,\n"
    "erase a slot) and what can be put right without losing the game.\n"
    "\n"
    "Usage: pomander-cli doctor SAVE [--repair] [--json] [--no-backup]\n"
    "\n"
    "  --repair      Make the sure repairs, and say each: the version word when every signed block\n"
    "                passes its checksums; a sound copy over a damaged or unsigned one; the signature\n"
    "                of a copy whose checksums pass. What is not sure is said, not done.\n"
    "  --json        Print JSON instead of text\n"
    "  --no-backup   Repair without first copying SAVE to the backup folder\n"
    "\n"
    "Exit status: 0 when the game would lose nothing, 3 when it would (after --repair: still would).\n";

// copy, swap and clear.
ParsedArguments ParseSlotCommand(const std::vector<std::string>& arguments);

// backups [FILE]; restore BACKUP FILE.
ParsedArguments ParseBackupCommand(const std::vector<std::string>& arguments);

// The help of set comes in two halves because the list of fields between them is produced by
// EditFieldsHelp() when the help is asked for. This half therefore has to end with the line that
// introduces the list.
const char kSetHelpStart[] =
    "Change fields in place, within the editor's limits.\n"
    "\n"
    "Usage: pomander-cli set FILE [--slot N] [--member M] FIELD=VALUE...\n"
    "\n"
    "  FILE          The save state or battery save, known by its content\n"
    "  --slot N      In a battery save, the slot to change, 1 to 3\n"
    "  --member M    The member whose fields change, 0 to 3\n"
    "  --retroarch[=HOST:PORT]\n"
    "                The game running in RetroArch (Network Commands on; 127.0.0.1:55355;\n"
    "                an IPv6 address in brackets, [::1]:55355)\n"
    "  --no-backup   Write without first copying the file to the backup folder\n"
    "  -h, --help    Print this help and exit\n"
    "\n"
    "FIELD is one of:\n";

// Starts with an empty line, to part the examples from the last field that EditFieldsHelp() lists.
const char kSetHelpEnd[] =
    "\n"
    "Examples:\n"
    "  pomander-cli set Mother2.zst --member 0 level=50 hp=300 'goods[0]=Cookie' money=5000\n"
    "  pomander-cli set EarthBound.srm --slot 1 --member 2 level=40\n"
    "Close the emulator first: a running emulator writes its own copy back over the edit.\n"
    "Keep a copy of a battery save before you edit it: it holds all three games.\n";

// Builds the result of a parse that ends early, for help and version as well as for refusals. An
// error is given as a bare phrase: the program's name goes in front and the pointer to --help
// behind it, so callers add neither a prefix nor a line end. With no error the text stays empty,
// and no stray hint is printed after a help page.
ParsedArguments Exit(int code, std::string output, std::string error = {})
{
    ParsedArguments parsed;
    parsed.exitCode = code;
    parsed.output = std::move(output);
    parsed.error = error.empty() ? std::string() : "pomander-cli: " + error + "\nRun with --help for more information.\n";
    return parsed;
}

// Accepts a whole decimal number within the bounds, both included. A number that is merely out of
// bounds has already been stored in value by then, so after false the caller must give up the
// parse and not go on with value.
bool ReadNumber(const std::string& text, int lowest, int highest, int& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The test for stop catches trailing characters: "2x" parses as 2 but stops at the x, and is
    // refused. Empty text and numbers too large for an int come back as an error, and from_chars
    // takes no leading space or plus sign.
    return error == std::errc() && stop == end && value >= lowest && value <= highest;
}

// One option as given: "--slot=2" is the name "--slot" with the value "2".
struct Option {
    // Options that take no value, such as --help, are compared with this and not with name, so
    // that "--help=x" does not pass for "--help".
    std::string text;  // as typed
    std::string name;
    std::string value;
    // Tells "--retroarch=" from "--retroarch": the value is empty in both, but the first is an
    // error and the second asks for the default address.
    bool hasValue = false;
};

// The arguments after a subcommand, as each parser meets them: the words that
// are no option kept aside (all of them after "--"), the options one by one.
class ArgumentWalk {
public:
    explicit ArgumentWalk(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    // The next option, or nothing once every argument is taken.
    std::optional<Option> Next()
    {
        // Stepping before reading skips the subcommand at index 0 on the first call, and on later
        // calls moves past the option, or the value, that was taken last.
        while (++at_ < arguments_.size()) {
            const std::string& argument = arguments_[at_];
            // A lone "-" and an empty word count as positional, and the size test also keeps
            // argument[0] from being read on an empty word. An assignment such as goods[0]=Cookie
            // lands here whole, as it does not start with a dash.
            if (optionsEnded_ || argument.size() < 2 || argument[0] != '-') {
                positionals.push_back(argument);
            } else if (argument == "--") {
                // The "--" itself is dropped. From here on a word such as "-odd.srm" is a
                // positional, which is how a file whose name starts with a dash can be given.
                optionsEnded_ = true;
            } else {
                Option option{argument, argument, {}, false};
                // Splits at the first equals sign only, so a value may hold more of them:
                // "--a=b=c" gives the name "--a" and the value "b=c".
                if (const auto equals = argument.find('='); equals != std::string::npos) {
                    option.name = argument.substr(0, equals);
                    option.value = argument.substr(equals + 1);
                    option.hasValue = true;
                }
                return option;
            }
        }
        return std::nullopt;
    }

    // The next argument as an option's value; false at the end.
    bool TakeValue(std::string& value)
    {
        // Call this only while handling an option that Next has just returned, when at_ still
        // points at that option. Once Next has returned nothing, at_ equals the size and this test
        // would no longer stop the read.
        if (at_ + 1 == arguments_.size())
            return false;
        // The word is taken whatever it looks like, even with a leading dash, and advancing at_
        // keeps Next from meeting it again as an option or a positional. In "--seed --member" the
        // second word is the seed's value, and is then refused as no number.
        value = arguments_[++at_];
        return true;
    }

    // An option's number, given as "=N" or as the next argument, into
    // `target` (-1 until given) within lowest..highest; an error otherwise.
    std::optional<ParsedArguments> TakeNumber(Option option, int& target, int lowest, int highest)
    {
        // The option is a copy so that both spellings can end up in option.value: "--slot=2" has
        // it already, and "--slot 2" fetches it from the next argument. What follows then treats
        // them alike.
        if (!option.hasValue) {
            if (at_ + 1 == arguments_.size())
                return Exit(kExitUsage, {}, option.name + " needs a number");
            option.value = arguments_[++at_];
        }
        // Works because valid numbers start at 0 or 1 while an option not yet given is -1. With
        // "--slot 2 --slot 3", the second finds 2 in the target and is refused, where it would
        // otherwise quietly win.
        if (target >= 0)
            return Exit(kExitUsage, {}, option.name + " is given twice: give it once");
        if (!ReadNumber(option.value, lowest, highest, target))
            return Exit(kExitUsage, {}, option.name + " takes " + std::to_string(lowest) + " to " +
                                            std::to_string(highest) + ", not \"" + option.value + "\"");
        return std::nullopt;
    }

    // Complete only once Next has returned nothing, which is why the parsers look at it after
    // their loops.
    std::vector<std::string> positionals;

private:
    // A reference, not a copy: the vector must outlive the walk and stay unchanged while it runs.
    const std::vector<std::string>& arguments_;
    std::size_t at_ = 0;  // the subcommand's
    bool optionsEnded_ = false;
};

// A flag set once: given again, it is refused as a valued option given twice is.
std::optional<ParsedArguments> TakeFlag(const std::string& name, bool& target)
{
    if (target)
        return Exit(kExitUsage, {}, name + " is given twice: give it once");
    target = true;
    return std::nullopt;
}

// --retroarch, or --retroarch=HOST:PORT; an error for an empty address.
std::optional<ParsedArguments> TakeRetroArch(const Option& option, CommandLine& command)
{
    // The address is only ever read from after the equals sign. In "--retroarch HOST:PORT" the
    // second word is not taken and stays a positional, which show then refuses as a FILE given
    // beside --retroarch.
    if (option.hasValue && option.value.empty())
        return Exit(kExitUsage, {}, "--retroarch= gives no address: give --retroarch for " + RetroArchAddress{}.Text() +
                                        ", or --retroarch=HOST:PORT");
    command.retroarch = true;
    // Left empty for a plain --retroarch; the reader of the command has to take empty as the
    // default address.
    command.retroarchAddress = option.value;
    return std::nullopt;
}

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& arguments)
{
    // Has to come first: everything below, including the two other parsers, reads arguments[0]
    // without asking whether it exists.
    if (arguments.empty())
        return Exit(kExitUsage, {}, "a subcommand is required: show or set");
    const std::string& first = arguments[0];
    // Only for the first word. After a subcommand, -h is met in that subcommand's own loop and
    // prints its own help.
    if (first == "-h" || first == "--help")
        return Exit(0, kMainHelp);
    if (first == "--version")
        return Exit(0, std::string("pomander-cli ") + kProductVersion + "\n");
    if (first == "backups" || first == "restore")
        return ParseBackupCommand(arguments);
    if (first == "copy" || first == "swap" || first == "clear" || first == "doctor")
        return ParseSlotCommand(arguments);
    // Past this test the subcommand is one of four, which lets the code below treat whatever is
    // not show, check or preset as set.
    if (first != "show" && first != "set" && first != "check" && first != "preset")
        return Exit(kExitUsage, {}, "unknown subcommand \"" + first +
                                        "\": use show, set, check, preset, copy, swap, clear, doctor, backups or restore");

    // show and check read; set and preset write.
    const bool show = first == "show" || first == "check";
    const bool preset = first == "preset";
    ParsedArguments parsed;
    parsed.outcome = first == "show"    ? ParsedArguments::Outcome::Show
                     : first == "check" ? ParsedArguments::Outcome::Check
                     : preset           ? ParsedArguments::Outcome::Preset
                                        : ParsedArguments::Outcome::Set;
    CommandLine& command = parsed.command;
    ArgumentWalk walk(arguments);
    while (const auto option = walk.Next()) {
        const std::string& argument = option->name;
        // Answered as soon as it is met, so nothing after it is examined, while a bad option
        // before it is reported instead: "show --bogus -h" ends in the error.
        if (option->text == "-h" || option->text == "--help")
            return Exit(0, first == "show"    ? std::string(kShowHelp)
                           : first == "check" ? std::string(kCheckHelp)
                           : preset           ? std::string(kPresetHelp)
                                              : std::string(kSetHelpStart) + EditFieldsHelp() + kSetHelpEnd);
        // Here show stands for check as well. A flag in the wrong family, such as --json with set,
        // or one with a value, such as "--json=1", passes through to the unknown option error
        // further down.
        if ((argument == "--json" && show) || (argument == "--no-backup" && !show)) {
            if (!option->hasValue) {
                if (auto refused = TakeFlag(argument, show ? command.json : command.noBackup))
                    return *refused;
                continue;
            }
        }
        if (argument == "--retroarch") {
            if (command.retroarch)
                return Exit(kExitUsage, {}, "--retroarch is given twice: give it once");
            if (auto refused = TakeRetroArch(*option, command))
                return *refused;
            continue;
        }
        // Read apart from TakeNumber, which works in int: the top of the range, 4294967295, is
        // above what a 32-bit int holds. The wider type also lets a negative or too large number
        // be recognised and refused before it is narrowed to 32 bits.
        if (argument == "--seed" && preset) {
            if (command.seed)
                return Exit(kExitUsage, {}, "--seed is given twice: give it once");
            std::string value = option->value;
            if (!option->hasValue && !walk.TakeValue(value))
                return Exit(kExitUsage, {}, "--seed needs a number");
            long long seed = -1;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seed);
            if (error != std::errc() || end != value.data() + value.size() || seed < 0 || seed > 0xFFFFFFFFLL)
                return Exit(kExitUsage, {}, "--seed takes 0 to 4294967295, not \"" + value + "\"");
            command.seed = static_cast<std::uint32_t>(seed);
            continue;
        }
        if (argument != "--member" && argument != "--slot")
            return Exit(kExitUsage, {}, "unknown option " + argument + " for " + first);
        // The two remaining options differ only in target and range: --member counts from 0 to
        // kMemberCount - 1, --slot from 1 to 3.
        const bool member = argument == "--member";
        if (auto refused = walk.TakeNumber(*option, member ? command.member : command.slot, member ? 0 : 1,
                                           member ? kMemberCount - 1 : 3))
            return *refused;
    }
    const std::vector<std::string>& positionals = walk.positionals;

    if (command.retroarch) {
        // A slot that was given is at least 1, so this is true exactly when --slot was used. It
        // can only be asked after the loop, as --slot may come before or after --retroarch.
        if (command.slot > 0)
            return Exit(kExitUsage, {}, "--slot is for battery saves: a running game has none");
        // With no FILE expected, a first word without an equals sign is taken for one. The
        // exception is preset with a single word, its NAME: "preset --retroarch heal" passes,
        // while "preset --retroarch Mother2.zst heal" has two words and is refused. "set
        // --retroarch level=50" passes by its equals sign.
        if (!positionals.empty() && positionals[0].find('=') == std::string::npos && !(preset && positionals.size() == 1))
            return Exit(kExitUsage, {}, "give FILE or --retroarch, not both");
        command.assignments = positionals;
    } else {
        if (positionals.empty())
            return Exit(kExitUsage, {}, "FILE is required (or --retroarch for the game running in RetroArch)");
        command.path = positionals[0];
        // The FILE is taken off the front, so that from here on assignments means the same with a
        // file and with --retroarch: the words besides the source.
        command.assignments.assign(positionals.begin() + 1, positionals.end());
    }
    // The rest is shared storage: for show and check any word left over is a surplus one, for
    // preset it must be the one NAME, and for set it is the list of changes.
    if (show && !command.assignments.empty())
        return Exit(kExitUsage, {}, first + " takes one FILE; \"" + command.assignments[0] + "\" is one too many");
    if (preset) {
        if (command.assignments.size() != 1)
            return Exit(kExitUsage, {}, command.assignments.empty()
                                            ? "preset needs a NAME: heal, revive, level=N, max or legal"
                                            : "preset takes one NAME; \"" + command.assignments[1] + "\" is one too many");
        // The name moves to its own field and the list is emptied, so that a preset never also
        // carries its name as an assignment.
        command.preset = command.assignments[0];
        command.assignments.clear();
        return parsed;
    }
    // Only set can fail here, since preset has returned above.
    if (!show && command.assignments.empty())
        return Exit(kExitUsage, {}, "set needs FIELD=VALUE assignments: " + EditKeysInBrief());
    return parsed;
}

namespace {

// Declared near the top of the file because ParseArguments calls it before this point. Reopening
// the unnamed namespace continues the same one, so declaration and definition match; outside it,
// this would be a different function.
ParsedArguments ParseBackupCommand(const std::vector<std::string>& arguments)
{
    const bool restore = arguments[0] == "restore";
    ParsedArguments parsed;
    parsed.outcome = restore ? ParsedArguments::Outcome::Restore : ParsedArguments::Outcome::Backups;
    ArgumentWalk walk(arguments);
    while (const auto option = walk.Next()) {
        if (option->text == "-h" || option->text == "--help")
            return Exit(0, restore ? kRestoreHelp : kBackupsHelp);
        // Comparing the text as typed needs no separate test for a value: "--force=1" does not
        // match and is refused as unknown. With backups, which writes nothing, both flags are
        // refused too.
        if ((option->text == "--no-backup" || option->text == "--force") && restore) {
            if (auto refused = TakeFlag(option->text, option->text == "--force" ? parsed.command.force
                                                                               : parsed.command.noBackup))
                return *refused;
        } else {
            return Exit(kExitUsage, {}, "unknown option " + option->text + " for " + arguments[0]);
        }
    }
    const std::vector<std::string>& positionals = walk.positionals;
    if (restore) {
        if (positionals.size() != 2)
            return Exit(kExitUsage, {}, "restore takes BACKUP and FILE");
        parsed.command.backup = positionals[0];
        parsed.command.path = positionals[1];
    } else {
        if (positionals.size() > 1)
            return Exit(kExitUsage, {}, "backups takes one FILE at most; \"" + positionals[1] + "\" is one too many");
        // An empty path stands for no FILE given, which asks for the backups of every file.
        parsed.command.path = positionals.empty() ? std::string() : positionals[0];
    }
    return parsed;
}

}  // namespace

namespace {

ParsedArguments ParseSlotCommand(const std::vector<std::string>& arguments)
{
    const std::string& name = arguments[0];
    ParsedArguments parsed;
    parsed.outcome = name == "copy"     ? ParsedArguments::Outcome::Copy
                     : name == "swap"   ? ParsedArguments::Outcome::Swap
                     : name == "doctor" ? ParsedArguments::Outcome::Doctor
                                        : ParsedArguments::Outcome::Clear;
    CommandLine& command = parsed.command;
    ArgumentWalk walk(arguments);
    while (const auto option = walk.Next()) {
        const std::string& argument = option->name;
        const bool hasValue = option->hasValue;
        if (option->text == "-h" || option->text == "--help")
            return Exit(0, name == "copy"     ? kCopyHelp
                           : name == "swap"   ? kSwapHelp
                           : name == "doctor" ? kDoctorHelp
                                              : kClearHelp);
        // Picks the flag that this option sets for this subcommand, or none. A flag that belongs
        // to another subcommand, such as --replace with swap, leaves it null and ends as an
        // unknown option below, so a new flag needs only a new branch here.
        bool* flag = nullptr;
        if (argument == "--no-backup")
            flag = &command.noBackup;
        else if (name == "doctor" && argument == "--repair")
            flag = &command.repair;
        else if (name == "doctor" && argument == "--json")
            flag = &command.json;
        else if (name == "copy" && argument == "--replace")
            flag = &command.replace;
        // A flag written with a value, such as "--repair=yes", is not taken here. No number option
        // matches it either, so it is refused as unknown and not accepted with its value ignored.
        if (flag && !hasValue) {
            if (auto refused = TakeFlag(argument, *flag))
                return *refused;
            continue;
        }
        if (argument == "--retroarch" && name == "copy") {
            if (auto refused = TakeRetroArch(*option, command))
                return *refused;
            continue;
        }
        // The same scheme for the options that take a slot number. copy has --from-slot and
        // --to-slot but no plain --slot, as with two files it would not say which one is meant.
        int* target = nullptr;
        if (name == "copy" && argument == "--from-slot")
            target = &command.fromSlot;
        else if (name == "copy" && argument == "--to-slot")
            target = &command.toSlot;
        else if (name != "copy" && argument == "--slot")
            target = &command.slot;
        else if (name == "swap" && argument == "--with")
            target = &command.with;
        if (!target)
            return Exit(kExitUsage, {}, "unknown option " + argument + " for " + name);
        if (auto refused = walk.TakeNumber(*option, *target, 1, 3))
            return *refused;
    }
    const std::vector<std::string>& positionals = walk.positionals;
    // Known only after the loop, because --retroarch may follow the file names. It is 2 for copy
    // between files and 1 otherwise.
    const std::size_t files = name == "copy" && !command.retroarch ? 2 : 1;
    if (positionals.size() != files)
        return Exit(kExitUsage, {}, name == "copy" ? (command.retroarch ? "copy --retroarch takes TO" : "copy takes FROM and TO")
                                                   : name + " takes one SAVE");
    if (name == "copy") {
        command.path = command.retroarch ? std::string() : positionals[0];
        // TO is the last word in both forms: the second of two, or the only one with --retroarch.
        // The count checked above guarantees that there is one.
        command.target = positionals.back();
        // Only the target slot is required. A missing --from-slot is let through, since FROM may
        // be a save state, which has no slots.
        if (command.toSlot < 0)
            return Exit(kExitUsage, {}, "copy needs --to-slot 1 to 3");
    } else if (name == "doctor") {
        command.path = positionals[0];
    } else {
        command.path = positionals[0];
        // Still -1 means not given, as TakeNumber lets nothing below 1 through.
        if (command.slot < 0)
            return Exit(kExitUsage, {}, name + " needs --slot 1 to 3");
        if (name == "swap" && command.with < 0)
            return Exit(kExitUsage, {}, "swap needs --with 1 to 3");
        // Comes after the tests for missing slots, so both numbers are real ones here: "swap SAVE
        // --slot 2 --with 2" is refused and the message names slot 2.
        if (name == "swap" && command.with == command.slot)
            return Exit(kExitUsage, {}, "swap needs two slots: --slot and --with are both " + std::to_string(command.slot));
    }
    return parsed;
}

}  // namespace
