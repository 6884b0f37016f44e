// The editor and pomander-cli make their edits through one model: a bad
// value is refused by both with the same words, clamped by both to the same
// value, or cannot be typed into the editor's control at all; and the same
// edit leaves the same bytes, in a save of every format.

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <QLineEdit>

#include "BatteryFixture.h"
#include "ContainerFixture.h"
#include "EditorHarness.h"
#include "GameDlg.h"
#include "ModalWatcher.h"

namespace {

using EditorAndCli = EditorHarness<>;

struct CliRun {
    int exitCode;
    std::string err;
};

std::string Quoted(const std::string& arg)
{
    std::string quoted = "'";
    for (char c : arg)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

CliRun RunCli(const TempDir& dir, const std::vector<std::string>& args)
{
    std::string command = Quoted(POMANDER_CLI);
    for (const std::string& arg : args)
        command += " " + Quoted(arg);
    const auto errFile = dir.path() / "cli-stderr.txt";
    command += " --no-backup >/dev/null 2>" + Quoted(errFile.string());
    const int status = std::system(command.c_str());
    std::ifstream err(errFile);
    std::stringstream text;
    text << err.rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

// The sentence of a refusal as pomander-cli prints it: "pomander-cli: S;
// nothing was written", without the key it begins with where it names one.
std::string RefusalSentence(const std::string& err, const std::string& key)
{
    const std::string start = "pomander-cli: ", end = "; nothing was written";
    const auto from = err.find(start), to = err.find(end);
    if (from == std::string::npos || to == std::string::npos)
        return "(no refusal in \"" + err + "\")";
    std::string sentence = err.substr(from + start.size(), to - from - start.size());
    if (sentence.rfind(key + ": ", 0) == 0)
        sentence.erase(0, key.size() + 2);
    return sentence;
}

}  // namespace

// Out-of-range numbers, typed into the form and given to set: both clamp to
// the field's limit, and the files written are byte for byte the same, in
// every format (a battery save's slot 1 as the game shows it).
TEST_F(EditorAndCli, TheSameEditLeavesTheSameBytesInEveryFormat)
{
    std::vector<Sample> samples;
    samples.push_back({"ZSNES state", "state.zst", StateFixture().bytes, [](const ByteVector& b) { return b; }, 41'992, ""});
    samples.push_back({"battery save", "EarthBound.srm", BatteryFixture().bytes, [](const ByteVector& b) { return b; }, -1, ""});
    for (Sample& s : StateSamples())
        samples.push_back(std::move(s));
    for (Sample& s : BatterySamples())
        samples.push_back(std::move(s));

    // What each field is given, out of its range, and what both write.
    const struct {
        int id;
        const char* key;
        const char* typed;
    } rows[] = {
        {IDC_LEVEL, "level", "300"},      {IDC_EXP, "exp", "12345678"},    {IDC_HP, "hp", "70000"},
        {IDC_MAX_HP, "maxhp", "65536"},   {IDC_PP, "pp", "99999"},         {IDC_MAX_PP, "maxpp", "123456"},
        {IDC_OFFENSE, "offense", "256"},  {IDC_DEFENSE, "defense", "999"}, {IDC_SPEED, "speed", "300"},
        {IDC_GUTS, "guts", "1000"},       {IDC_VITALITY, "vitality", "260"}, {IDC_IQ, "iq", "500"},
        {IDC_LUCK, "luck", "4096"},       {IDC_MONEY_ON_HAND, "money", "100000"},
        {IDC_MONEY_IN_BANK, "bank", "10000000"},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.what);
        const bool battery = s.image < 0;
        const auto byCli = dir.Write(std::string("cli-") + s.name, s.file);
        std::vector<std::string> args = {"set", byCli.string(), "--member", "1"};
        if (battery)
            args.insert(args.end(), {"--slot", "1"});
        for (const auto& row : rows)
            args.push_back(std::string(row.key) + "=" + row.typed);
        const CliRun cli = RunCli(dir, args);
        ASSERT_EQ(cli.exitCode, 0) << cli.err;
        EXPECT_NE(cli.err.find("level 300 is outside 0 to 255; writing 255"), std::string::npos) << cli.err;

        prompts.messages.clear();
        if (battery)
            prompts.listAnswers << 0;
        const auto byEditor = Open(s.file, std::string("editor-") + s.name);
        ASSERT_TRUE(dlg->HasOpenFile()) << prompts.messages.value(0).text.toStdString();
        ChooseMember(1);
        for (const auto& row : rows) {
            Type(row.id, QString::fromLatin1(row.typed));
            Leave(row.id);
        }
        EXPECT_EQ(Text(IDC_LEVEL), "255") << "clamped as the field is left";
        QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
        EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.value(0).text.toStdString();
        dlg->SendCommand(ID_FILE_CLOSE);

        const ByteVector cliBytes = ReadAll(byCli), editorBytes = ReadAll(byEditor);
        EXPECT_EQ(cliBytes, editorBytes) << "the same edit, the same file";
        const ByteVector inner = s.open(cliBytes);
        const std::uint8_t level = battery ? ShownByGame(inner, 1).image[kMember1Level]
                                           : inner[static_cast<std::size_t>(s.image + kMember1Level)];
        EXPECT_EQ(level, 255) << "the level at its limit, in the bytes";
    }
}

// The bad values a player can give the editor are refused with the words
// set prints; those its controls do not take are refused by set.
TEST_F(EditorAndCli, ABadValueIsRefusedWithTheSameWordsByBoth)
{
    StateFixture fixture;
    std::fill_n(fixture.bytes.begin() + 41'992 + 86, 36, 0);  // nothing stored
    const auto path = Open(fixture.bytes);
    ChooseMember(1);
    const ByteVector held = ReadAll(path);

    // Stored goods: an id past the game's items, and a 36th item.
    std::vector<std::string> full = {"set", path.string()};
    for (int p = 0; p < 36; ++p)
        full.push_back("stored[" + std::to_string(p) + "]=" + std::to_string(p + 1));
    const struct {
        std::vector<std::string> args;
        std::string key;
        std::function<void(CGameDlg&)> choose;
    } rows[] = {
        {{"set", path.string(), "stored[0]=254"}, "stored[0]", [](CGameDlg& d) { d.StoredList(0).SetCurSel(254); }},
        {full, "stored[35]",
         [](CGameDlg& d) {
             for (int p = 0; p < 36; ++p)
                 d.StoredList(p).SetCurSel(p + 1);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        const CliRun cli = RunCli(dir, row.args);
        EXPECT_EQ(cli.exitCode, 1) << cli.err;
        const std::string sentence = RefusalSentence(cli.err, row.key);

        prompts.messages.clear();
        ModalWatcher watcher([&row](CDialog& d) {
            row.choose(dynamic_cast<CGameDlg&>(d));
            d.SendCommand(IDC_GAME_APPLY);
            d.SendCommand(IDC_GAME_CANCEL);  // refused: the dialog stays until cancelled
        });
        dlg->SendCommand(ID_EDIT_GAME);
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_NE(prompts.messages[0].text.toStdString().find(sentence), std::string::npos)
            << prompts.messages[0].text.toStdString() << "\nset said: " << cli.err;
        EXPECT_EQ(ReadAll(path), held) << "nothing was written";
    }

    // What the controls do not take: the editor's field keeps what it held,
    // and set refuses.
    const QString name = Text(IDC_NAME);
    Type(IDC_NAME, QString::fromUtf8("\u00A4"));
    EXPECT_TRUE(Text(IDC_NAME).isEmpty() || Text(IDC_NAME) == name) << "a ¤ with no byte to stand for is not typed";
    Type(IDC_NAME, name);
    const CliRun placeholder = RunCli(dir, {"set", path.string(), "--member", "1", "name=\u00A4"});
    EXPECT_EQ(placeholder.exitCode, 1);
    EXPECT_NE(placeholder.err.find("than the name as read"), std::string::npos) << placeholder.err;
    EXPECT_EQ(ReadAll(path), held);

    // The game's names, one character too long: the dialog's field takes as
    // many as set does, and set refuses the one more.
    const struct {
        int id;
        const char* key;
        std::string typed;
        const char* refused;
    } names[] = {
        {IDC_DOG_NAME, "dog", "Doggyyy", "is longer than 6 characters"},
        {IDC_FOOD, "food", "Steakss", "is longer than 6 characters"},
        {IDC_THING, "thing", "Rockin!", "is longer than 6 characters"},
        {IDC_PLAYER_NAME, "player", std::string(25, 'a'), "is longer than 24 characters"},
    };
    for (const auto& row : names) {
        SCOPED_TRACE(row.key);
        const CliRun cli = RunCli(dir, {"set", path.string(), std::string(row.key) + "=" + row.typed});
        EXPECT_EQ(cli.exitCode, 1);
        EXPECT_NE(cli.err.find(row.refused), std::string::npos) << cli.err;
        QString kept;
        ModalWatcher watcher([&row, &kept](CDialog& d) {
            auto* edit = static_cast<QLineEdit*>(d.GetDlgItem(row.id));
            TypeInto(edit, QString::fromStdString(row.typed));
            kept = edit->text();
            d.SendCommand(IDC_GAME_CANCEL);
        });
        dlg->SendCommand(ID_EDIT_GAME);
        EXPECT_EQ(kept.toStdString(), row.typed.substr(0, row.typed.size() - 1)) << "the field takes one fewer";
        EXPECT_EQ(ReadAll(path), held);
    }
}
