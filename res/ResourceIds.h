#pragma once
// The numbers that tie the program's code to its resource templates.

// Dialog templates.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_PARTY_EDITOR = 102;
inline constexpr int IDD_GOODS = 149;
inline constexpr int IDD_GAME = 150;

// Menus, strings and images.
inline constexpr int IDR_MAINFRAME = 128;  // the program's icon
inline constexpr int IDR_MAIN_MENU = 129;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDS_APP_TITLE = 0xE000;  // the name message boxes carry
inline constexpr int IDB_POMANDER = 141;

// Controls of the party editor window.
inline constexpr int IDC_MONEY_ON_HAND = 1002;
inline constexpr int IDC_APPLY_CHANGES = 1003;
inline constexpr int IDC_MONEY_IN_BANK = 1004;
inline constexpr int IDC_GOODS = 1005;
inline constexpr int IDC_NAME = 1018;
inline constexpr int IDC_HP = 1019;
inline constexpr int IDC_MAX_HP = 1020;
inline constexpr int IDC_OFFENSE = 1021;
inline constexpr int IDC_EXP = 1022;
inline constexpr int IDC_LEVEL = 1023;
inline constexpr int IDC_PP = 1024;
inline constexpr int IDC_MAX_PP = 1025;
inline constexpr int IDC_DEFENSE = 1026;
inline constexpr int IDC_SPEED = 1027;
inline constexpr int IDC_GUTS = 1028;
inline constexpr int IDC_VITALITY = 1029;
inline constexpr int IDC_IQ = 1030;
inline constexpr int IDC_LUCK = 1031;
inline constexpr int IDC_MEMBER_LIST = 57602;  // made at run time

// Controls of the goods dialog and the About box.
inline constexpr int IDC_GOODS_APPLY = 1038;
inline constexpr int IDC_GOODS_CANCEL = 1039;
inline constexpr int IDC_ABOUT_PICTURE = 1034;

// Controls of the game dialog.
inline constexpr int IDC_PLAYER_NAME = 1040;
inline constexpr int IDC_DOG_NAME = 1041;
inline constexpr int IDC_FOOD = 1042;
inline constexpr int IDC_THING = 1043;
inline constexpr int IDC_CURE = 1044;
inline constexpr int IDC_GAME_APPLY = 1045;
inline constexpr int IDC_GAME_CANCEL = 1046;

// Menu commands.
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_CLOSE = 32771;
inline constexpr int ID_FILE_EXIT = 32777;
inline constexpr int ID_FILE_CONNECT = 32790;  // the game running in RetroArch
inline constexpr int ID_FILE_REFRESH = 32791;
inline constexpr int ID_FILE_COPY_GAME = 32792;  // a state's or the running game's game into a battery slot
inline constexpr int ID_FILE_SLOTS = 32793;      // a battery save's slots: copy, swap, clear, repair
inline constexpr int ID_FILE_BACKUPS = 32794;    // the open file's backups
inline constexpr int ID_EDIT_GAME = 32795;      // the game's names, settings, stored goods, afflictions
inline constexpr int ID_PARTY_HEAL = 32796;     // the presets, as the game would make them
inline constexpr int ID_PARTY_REVIVE = 32797;
inline constexpr int ID_PARTY_LEVEL_UP = 32798;
inline constexpr int ID_PARTY_MAX = 32799;
inline constexpr int ID_PARTY_LEGAL = 32800;
inline constexpr int ID_PARTY_CHECK = 32801;    // the values the game could not have made
inline constexpr int ID_HELP_HELP = 32773;
inline constexpr int ID_HELP_ABOUT = 32783;
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;  // the About entry of the system menu
