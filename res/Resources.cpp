/*
 * Keeps the program's dialogs, menu, strings and images as constant tables and hands out pointers
 * into them by id. Four lookup functions each pass their own table to one shared linear search,
 * which gives the first row with the wanted id, or null. The tables also refer to each other by
 * id: a dialog row names its menu and a picture control its image, so a caller follows such a
 * number with a further lookup. The rows have static storage, so a pointer stays good for the
 * whole run and is not the caller's to free.
 */
#include "Resources.h"

#include "ResourceIds.h"

#include <iterator>

namespace {

using K = ControlKind;
// ResourceIds.h does not list this id, so it is defined here for the About box's button. The line
// cannot share a translation unit with windows.h, whose macro of the same name would turn it into
// a syntax error.
constexpr int IDOK = 1;  // the dialog framework's own OK

// clang-format off

// Template 100: the About box.
const ControlTemplate kAboutControls[] = {
    // id                kind           x    y    cx   cy  text
    {IDOK,               K::PushButton,  15,  51,  50,  14, "OK", kDefaultButton},
    {kNoId,              K::Label,        7,   7, 108,   8, "Pomander 1.5"},
    {kNoId,              K::Label,       16,  15, 128,   8, "By the Pomander developers"},
    {IDC_ABOUT_PICTURE,  K::Picture,    158,   7,  51,  58, "", kNotify, IDB_POMANDER},
    {kNoId,              K::Label,       16,  23,  76,   8, "Qt: www.qt.io"},
    {kNoId,              K::Label,       16,  31, 104,   8, "CMake: cmake.org"},
    {kNoId,              K::Label,       16,  39, 101,   8, "GCC: gcc.gnu.org"},
};

// Template 102: the party editor window. Template order is the keyboard order.
const ControlTemplate kEditorControls[] = {
    // id                kind           x    y    cx   cy  text
    {IDC_NAME,           K::Edit,        50,  34,  63,  13, ""},
    {IDC_HP,             K::Edit,        50,  50,  25,  13, "", kDigitsOnly},
    {IDC_MAX_HP,         K::Edit,        88,  50,  25,  13, "", kDigitsOnly},
    {IDC_PP,             K::Edit,        50,  66,  25,  13, "", kDigitsOnly},
    {IDC_MAX_PP,         K::Edit,        88,  66,  25,  13, "", kDigitsOnly},
    {IDC_EXP,            K::Edit,        50,  82,  63,  13, "", kDigitsOnly},
    {IDC_LEVEL,          K::Edit,        50,  98,  25,  13, "", kDigitsOnly},
    {IDC_OFFENSE,        K::Edit,       158,  18,  25,  13, "", kDigitsOnly},
    {IDC_DEFENSE,        K::Edit,       158,  34,  25,  13, "", kDigitsOnly},
    {IDC_SPEED,          K::Edit,       158,  50,  25,  13, "", kDigitsOnly},
    {IDC_GUTS,           K::Edit,       158,  66,  25,  13, "", kDigitsOnly},
    {IDC_VITALITY,       K::Edit,       158,  82,  25,  13, "", kDigitsOnly},
    {IDC_IQ,             K::Edit,       158,  98,  25,  13, "", kDigitsOnly},
    {IDC_LUCK,           K::Edit,       158, 114,  25,  13, "", kDigitsOnly},
    {IDC_MONEY_ON_HAND,  K::Edit,       240,  18,  41,  13, "", kDigitsOnly},
    {IDC_MONEY_IN_BANK,  K::Edit,       240,  34,  41,  13, "", kDigitsOnly},
    {IDC_APPLY_CHANGES,  K::PushButton, 226, 118,  64,  15, "&Apply Changes", kDefaultButton},
    {kNoId,              K::GroupBox,     7,   7, 182, 126, "Party Members:"},
    {kNoId,              K::Label,       13,  20,  28,   8, "Member:"},
    {kNoId,              K::Label,       13,  35,  22,   8, "Name:"},
    {kNoId,              K::Label,       13,  52,  13,   8, "HP:"},
    {kNoId,              K::Label,       13,  68,  12,   8, "PP:"},
    {kNoId,              K::Label,       13,  84,  17,   8, "Exp.:"},
    {kNoId,              K::Label,       13, 100,  20,   8, "Level:"},
    {kNoId,              K::GroupBox,   196,   7,  94,  47, "Money:"},
    {kNoId,              K::Label,      202,  20,  30,   8, "On hand:"},
    {kNoId,              K::Label,      202,  35,  18,   8, "ATM:"},
    {kNoId,              K::Label,       79,  52,   8,   8, "/"},
    {kNoId,              K::Label,       79,  69,   8,   8, "/"},
    {kNoId,              K::Label,      121,  20,  28,   8, "Offense:"},
    {kNoId,              K::Label,      121,  36,  30,   8, "Defense:"},
    {kNoId,              K::Label,      121,  52,  24,   8, "Speed:"},
    {kNoId,              K::Label,      121,  68,  18,   8, "Guts:"},
    {kNoId,              K::Label,      121,  84,  23,   8, "Vitality:"},
    {kNoId,              K::Label,      121, 100,  10,   8, "IQ:"},
    {kNoId,              K::Label,      121, 116,  19,   8, "Luck:"},
    {IDC_GOODS,          K::PushButton,  13, 114,  62,  15, "&Goods", kDefaultButton},
};

// Template 149: the goods dialog. Its fourteen slot lists are made at run time.
const ControlTemplate kGoodsControls[] = {
    // id                kind           x    y    cx   cy  text
    {IDC_GOODS_APPLY,    K::PushButton, 263, 127,  64,  14, "&Apply Changes", kDefaultButton},
    {IDC_GOODS_CANCEL,   K::PushButton, 192, 127,  64,  14, "&Cancel"},
    {kNoId,              K::GroupBox,     7,   7, 320, 114, "Goods and equipment:"},
};

// Template 150: the game's own fields. The settings', afflictions' and stored
// goods' lists are made at run time, at the places the dialog gives them.
const ControlTemplate kGameControls[] = {
    // id                kind           x    y    cx   cy  text
    {IDC_PLAYER_NAME,    K::Edit,        52,  18, 110,  13, ""},
    {IDC_DOG_NAME,       K::Edit,        52,  34,  45,  13, ""},
    {IDC_FOOD,           K::Edit,        52,  50,  45,  13, ""},
    {IDC_THING,          K::Edit,        70,  66,  45,  13, ""},
    {IDC_CURE,           K::PushButton, 357, 114,  50,  14, "C&ure"},
    {IDC_GAME_APPLY,     K::PushButton, 349, 295,  64,  14, "&Apply Changes", kDefaultButton},
    {IDC_GAME_CANCEL,    K::PushButton, 278, 295,  64,  14, "&Cancel"},
    {kNoId,              K::GroupBox,     7,   7, 170,  78, "Names:"},
    {kNoId,              K::Label,       13,  20,  36,   8, "&Player:"},
    {kNoId,              K::Label,       13,  36,  36,   8, "&Dog:"},
    {kNoId,              K::Label,       13,  52,  36,   8, "F&ood:"},
    {kNoId,              K::Label,       13,  68,  36,   8, "&Thing:"},
    {kNoId,              K::Label,       52,  68,  16,   8, "PSI"},
    {kNoId,              K::GroupBox,     7,  89, 170,  56, "Settings:"},
    {kNoId,              K::Label,       13, 102,  40,   8, "Te&xt speed:"},
    {kNoId,              K::Label,       13, 117,  40,   8, "&Sound:"},
    {kNoId,              K::Label,       13, 132,  40,   8, "&Flavour:"},
    {kNoId,              K::GroupBox,   184,   7, 229, 126, "Afflictions:"},
    {kNoId,              K::GroupBox,     7, 149, 406, 140, "Stored goods (Escargo Express):"},
};

// The last column turns each control array into a span, which takes its length from the array, so
// a control added above needs no count changed here. The initialisers are positional: the two
// bools could be swapped without a compile error. A menu number other than 0 must match a row of
// kMenus, as IDR_MAIN_MENU (129) does.
const DialogTemplate kDialogs[] = {
    // id              cx   cy   caption  font             pt  menu           minimize  app window
    {IDD_ABOUTBOX,     216,  72, "About", "MS Sans Serif",  8,  0,                false,    false, kAboutControls},
    {IDD_PARTY_EDITOR, 297, 140, "",      "MS Sans Serif",  8,  IDR_MAIN_MENU,  true,     true,  kEditorControls},
    {IDD_GAME,         420, 316, "",      "MS Sans Serif",  8,  0,                false,    false, kGameControls},
    {IDD_GOODS,        334, 148, "",      "MS Sans Serif",  8,  0,                true,     false, kGoodsControls},
};

// Menu 129: the editor window's menu bar.
const MenuItemTemplate kEditorMenuItems[] = {
    // popup    item      command         shortcut
    {"&File", "&Open",   ID_FILE_OPEN,   "Ctrl+O"},
    {"&File", "Connect to &RetroArch...", ID_FILE_CONNECT, "Ctrl+R"},
    {"&File", "Re&fresh", ID_FILE_REFRESH, "F5"},
    {"&File", nullptr,   0},
    {"&File", "Copy Game to &Battery Save...", ID_FILE_COPY_GAME},
    {"&File", "S&lots...", ID_FILE_SLOTS},
    {"&File", "Bac&kups...", ID_FILE_BACKUPS},
    {"&File", nullptr,   0},
    {"&File", "&Close",  ID_FILE_CLOSE,  "Ctrl+W"},
    {"&File", nullptr,   0},
    {"&File", "E&xit",   ID_FILE_EXIT,   "Ctrl+Q"},
    {"&Edit", "&Goods...", IDC_GOODS},
    {"&Edit", "G&ame...", ID_EDIT_GAME, "Ctrl+G"},
    {"&Party", "&Heal",  ID_PARTY_HEAL},
    {"&Party", "&Revive", ID_PARTY_REVIVE},
    {"&Party", "Level &Up To...", ID_PARTY_LEVEL_UP},
    {"&Party", "&Max Out", ID_PARTY_MAX},
    {"&Party", "Make &Legal", ID_PARTY_LEGAL},
    {"&Party", nullptr,   0},
    {"&Party", "&Check...", ID_PARTY_CHECK, "Ctrl+K"},
    {"&Help", "&Help",   ID_HELP_HELP,   "F1"},
    {"&Help", "&About",  ID_HELP_ABOUT},
};

// The id is what a dialog's `menu` column refers to. The span covers 22 rows, four of them
// separators with a null text and command 0, so code that walks the items must test the text
// before using it.
const MenuTemplate kMenus[] = {
    {IDR_MAIN_MENU, kEditorMenuItems},
};

// Stays private to this source because callers get only the text, through FindString. The number
// must be called id, since FindById reads row.id.
struct StringResource {
    int id;
    const char* text;
};

// The ids, 101 and 0xE000 (57344), lie far apart, so rows are searched for and not indexed. The &
// in the first text marks the letter after it as the keyboard mnemonic when the text is used in a
// menu.
const StringResource kStrings[] = {
    {IDS_ABOUTBOX,  "&About Pomander..."},
    {IDS_APP_TITLE, "Pomander"},
};

// Each row has room for seven paths. The icon fills all seven, so its list has no nullptr at the
// end and a reader must also stop at the array's length. The bitmap gives one path, and aggregate
// initialisation sets the other six to nullptr.
const ImageResource kImages[] = {
    {IDR_MAINFRAME, {":/res/pomander-16.png", ":/res/pomander-24.png", ":/res/pomander-32.png", ":/res/pomander-48.png",
                     ":/res/pomander-64.png", ":/res/pomander-128.png", ":/res/pomander-256.png"}},
    {IDB_POMANDER,  {":/res/bitmap141.png"}},  // with bitmap141@2x.png beside it for high-DPI screens
};

// clang-format on

template <class Table>
auto FindById(const Table& table, int id) -> decltype(&table[0])
{
    // Works for an array whose rows have an id. The loop variable has to be a reference: the
    // address returned must be that of the row in the table, and the address of a copy would
    // dangle on return. For example, 149 in kDialogs is compared with 100, 102 and 150 before the
    // fourth row matches.
    for (const auto& row : table) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

}  // namespace

const DialogTemplate* FindDialogTemplate(int id)
{
    return FindById(kDialogs, id);
}

// No menu has id 0, so the 0 of a dialog without a menu gives null here, the same as an unknown
// id.
const MenuTemplate* FindMenuTemplate(int id)
{
    return FindById(kMenus, id);
}

const char* FindString(int id)
{
    const StringResource* row = FindById(kStrings, id);
    // The row is tested first because reading text through a null pointer is undefined behaviour.
    // Null thus means an unknown id, which differs from a string that is present but empty.
    return row ? row->text : nullptr;
}

// Takes an image id as a picture control carries it: the About box's control holds 141, which
// leads to the row with one path. A control left at the default 0 finds no row and gets null.
const ImageResource* FindImage(int id)
{
    return FindById(kImages, id);
}
