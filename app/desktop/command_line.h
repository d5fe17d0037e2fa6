// The desktop program's command line, answered before any window or display exists: --help and
// --version print in French and end the program, a wrong option says so and ends it; otherwise the
// program starts with the files and the MIDI output named there.
#pragma once
#include <optional>

namespace sonavel {

// The exit status when the command line has been answered (help, version or an error), nothing when
// the program should start its window.
std::optional<int> AnswerCommandLine(int argc, char* argv[]);

}  // namespace sonavel
