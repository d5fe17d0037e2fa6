// The commands of sonavel-cli. A command is a function given its arguments (the command's name left
// out) and the two output streams; it returns the process's exit status.
//
// Adding a command: write its function in a file of its own, declare it below, add one line to the
// table in command_table.cpp and its file to app/CMakeLists.txt.
#pragma once
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/environment.h"

namespace sonavel::cli {

// Exit statuses shared by the commands.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFaults = 1;  // the command ran and found faults (check)
inline constexpr int ExitError = 2;   // wrong usage, or a file that could not be read or written

using Arguments = std::vector<std::string>;
using CommandFunction = int (*)(const Arguments& args, std::ostream& out, std::ostream& err);
// A command that also needs what the tool read of its environment (the output, the soundfont, the
// measurements' cache).
using EnvironmentCommandFunction = int (*)(const Arguments& args, const Environment& environment, std::ostream& out,
                                           std::ostream& err);

struct Command {
  std::string_view Name;
  std::string_view Usage;    // arguments after the name, e.g. "FICHIER [--pythagorean]"
  std::string_view Summary;  // one line for --help
  CommandFunction Run;       // null for a command run with its environment
  EnvironmentCommandFunction RunWithEnvironment = nullptr;
};

std::span<const Command> CommandTable();

int RunCheck(const Arguments& args, std::ostream& out, std::ostream& err);
int RunDump(const Arguments& args, std::ostream& out, std::ostream& err);
int RunWrite(const Arguments& args, std::ostream& out, std::ostream& err);
int RunExportMidi(const Arguments& args, std::ostream& out, std::ostream& err);
int RunImportMidi(const Arguments& args, std::ostream& out, std::ostream& err);
int RunScale(const Arguments& args, std::ostream& out, std::ostream& err);
int RunPlot(const Arguments& args, std::ostream& out, std::ostream& err);
int RunJust(const Arguments& args, std::ostream& out, std::ostream& err);
int RunScore(const Arguments& args, std::ostream& out, std::ostream& err);
#ifdef SONAVEL_CLI_PLAY
int RunPlay(const Arguments& args, const Environment& environment, std::ostream& out, std::ostream& err);
int RunRender(const Arguments& args, const Environment& environment, std::ostream& out, std::ostream& err);
#endif

}  // namespace sonavel::cli
