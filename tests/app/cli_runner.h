// Runs the built sonavel-cli as a program and captures what it says.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sonavel::testing {

struct CliRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs sonavel-cli with the arguments and `input` on its stdin; `environment` ("NAME=value ...")
// is set for that run only.
inline CliRun Cli(const std::vector<std::string>& args, const std::string& input = "",
                  const std::string& environment = "") {
  namespace fs = std::filesystem;
  static int runs = 0;
  const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(++runs);
  const fs::path in = fs::temp_directory_path() / ("sonavel-cli-in-" + tag);
  const fs::path err = fs::temp_directory_path() / ("sonavel-cli-err-" + tag);
  std::ofstream(in, std::ios::binary) << input;
  std::string command = environment.empty() ? "" : "env " + environment + " ";
  command += Quote(SONAVEL_CLI);
  for (const auto& arg : args) command += " " + Quote(arg);
  command += " <" + Quote(in.string()) + " 2>" + Quote(err.string());
  CliRun run;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.Out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  run.Err = Slurp(err);
  fs::remove(in);
  fs::remove(err);
  return run;
}

}  // namespace sonavel::testing
