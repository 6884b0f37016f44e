#pragma once
// Per-class tables that route a command or notification to a member function.
//
//   const Route<CMyDlg> CMyDlg::s_routes[] = {
//       {Event::Command, 57601, &CMyDlg::OnFileOpen},
//       {Event::KillFocus, 1019, &CMyDlg::OnKillFocusField},  // handler takes the id
//   };

#include <cstddef>

enum class Event {
    Command,    // a menu command, a button click, a click on a notifying picture
    KillFocus,  // an edit field lost the keyboard focus
    SelChange,  // the user chose another entry in a drop-down list
    Change,     // the user typed in an edit field (not a text set by the program)
};

template <class T>
struct Route {
    constexpr Route(Event e, int i, void (T::*h)()) : event(e), id(i), handler(h) {}
    constexpr Route(Event e, int i, void (T::*h)(int)) : event(e), id(i), idHandler(h) {}

    Event event;
    int id;
    void (T::*handler)() = nullptr;
    void (T::*idHandler)(int) = nullptr;
};

// Calls the handler of the first matching row; false when no row matches.
template <class T, std::size_t N>
bool Dispatch(T* self, const Route<T> (&table)[N], Event event, int id)
{
    for (const Route<T>& row : table) {
        if (row.event != event || row.id != id)
            continue;
        if (row.handler)
            (self->*row.handler)();
        else
            (self->*row.idHandler)(id);
        return true;
    }
    return false;
}
