#pragma once
// Ids, flags and global helpers that the dialogs of this program expect from
// their application framework.

class CWinApp;
class CDialog;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int ID_HELP = 57670;  // the standard help command, sent for F1

// Message-box types.
inline constexpr unsigned MB_OK = 0x0000;
// Apply, Discard and Cancel, in the platform's order and roles: IDYES for
// Apply, IDNO for Discard, IDCANCEL for Cancel (and Escape).
inline constexpr unsigned MB_APPLYDISCARDCANCEL = 0x0003;
inline constexpr unsigned MB_YESNO = 0x0004;
// The second button (No) is the default, where pressing Enter must not write.
inline constexpr unsigned MB_DEFBUTTON2 = 0x0100;
inline constexpr unsigned MB_ICONERROR = 0x0010;
inline constexpr unsigned MB_ICONQUESTION = 0x0020;
inline constexpr unsigned MB_ICONWARNING = 0x0030;
inline constexpr unsigned MB_ICONINFORMATION = 0x0040;

// Help-viewer commands.
inline constexpr unsigned HELP_CONTEXT = 0x0001;  // show the topic with a context number
inline constexpr unsigned HELP_FINDER = 0x000B;   // show the help file's contents

// The system-menu commands the platform itself sends.
inline constexpr unsigned SC_MINIMIZE = 0xF020;
inline constexpr unsigned SC_CLOSE = 0xF060;

CWinApp* AfxGetApp();
CDialog* AfxGetMainWnd();

// Qt widgets host no ActiveX controls, so there is no container to enable.
inline void AfxEnableControlContainer() {}
