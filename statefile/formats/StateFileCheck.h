#pragma once
// Whether an open stream can safely be edited: it must be a regular file that
// holds every byte the editor touches, so that no write ever extends it and no
// read ever waits on a pipe or device. A file of exactly 8,192 bytes is the
// game's battery save; any other is taken for a ZSNES state.

#include <cstdio>
#include <string>

enum class SaveKind { State, BatterySave };

enum class StateFileProblem {
    None,
    NotRegularFile,
    TooShort,
    NotABatterySave,  // a battery save that no longer has its size
    Unreadable,  // its kind or size could not be learned
    Moved,       // the path it was opened by no longer leads to a file
    Replaced,    // the path now leads to another file
};

struct StateFileCheck {
    StateFileProblem problem = StateFileProblem::None;
    long long size = 0;
    SaveKind kind = SaveKind::State;

    explicit operator bool() const { return problem == StateFileProblem::None; }

    // Why the file is refused, as a sentence, e.g. "It is only 100 bytes long; ...".
    std::string Describe() const;
};

// With `path`, also checks that the path still names the open file, so that
// nothing is written to a file that was deleted, renamed or replaced. With
// `expected`, the file must still be of that kind.
[[nodiscard]] StateFileCheck CheckStateFile(std::FILE* stream, const char* path = nullptr,
                                            const SaveKind* expected = nullptr);
