#pragma once
// Windows' shell, kept apart from the dialog layer (whose names windows.h
// would take for macros).

#include <string>

// Opens `address` (a file: URL, perhaps with a #topic) in the program that
// opens web pages, handed the whole address so that the topic is kept; where
// none is set, `file` through its own association. False when neither starts.
bool OpenWithSystemBrowser(const std::wstring& address, const std::wstring& file);

// A window program has no console of its own: its standard output and error
// go to the console it was started from, if there is one.
void UseParentConsole();
