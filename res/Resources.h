#pragma once
// The program's resource templates: dialogs, the menu, strings and images,
// as plain data. Positions and sizes are in dialog units.

#include <span>

enum class ControlKind { Edit, PushButton, GroupBox, Label, Picture };

enum ControlStyle : unsigned {
    kPlain = 0,
    kDigitsOnly = 1u << 0,     // an edit that accepts only the digits 0-9
    kDefaultButton = 1u << 1,  // a push button that Enter presses
    kNotify = 1u << 2,         // a picture that reports clicks
};

inline constexpr int kNoId = -1;  // labels and group boxes have no id

struct ControlTemplate {
    int id;
    ControlKind kind;
    int x, y, cx, cy;
    const char* text;  // for a picture, empty: the image is `image`
    unsigned style = kPlain;
    int image = 0;     // bitmap id, for a picture
};

struct DialogTemplate {
    int id;
    int cx, cy;
    const char* caption;
    const char* fontName;
    int fontPoints;
    int menu;              // 0 for none
    bool minimizeBox;
    bool applicationWindow;  // shown on the taskbar as the program's own window
    std::span<const ControlTemplate> controls;
};

struct MenuItemTemplate {
    const char* popup;  // the menu-bar entry it belongs to
    const char* text;   // nullptr for a separator
    int command;
    const char* shortcut = nullptr;  // the key shown beside the item, e.g. "Ctrl+O"
};

struct MenuTemplate {
    int id;
    std::span<const MenuItemTemplate> items;
};

// Image resources live in the Qt resource system under these paths.
struct ImageResource {
    int id;
    const char* paths[7];  // one path for each size; unused entries are nullptr
};

const DialogTemplate* FindDialogTemplate(int id);
const MenuTemplate* FindMenuTemplate(int id);
const char* FindString(int id);  // nullptr when there is no such string
const ImageResource* FindImage(int id);

// The version resource.
inline constexpr const char kProductVersion[] = "1.0.0.1";
