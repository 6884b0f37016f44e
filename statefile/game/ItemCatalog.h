#pragma once
// The names of the 256 item ids a goods slot can hold, in id order.
// Standard C++ only, so that tools without a GUI can name items too.

#include <array>
#include <string>

inline constexpr int kItemCount = 256;

extern const std::array<const char*, kItemCount> ItemNames;

// "Cookie - [88]": the name, then the id in brackets. Ids with an empty name
// give a label that begins with the blank before the hyphen.
std::string ItemLabel(int id);
