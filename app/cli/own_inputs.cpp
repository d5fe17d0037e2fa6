#include "app/cli/own_inputs.h"

#include <unistd.h>

#include <ostream>

#include "files/same_file.h"

namespace sonavel::cli {

bool OverwritesAnInput(const std::string& output, std::initializer_list<std::string> inputs, std::ostream& err) {
  for (const std::string& input : inputs) {
    if (WouldOverwrite(output, input)) {
      err << "sonavel-cli: " << Text(OverwritesInput(output, input)) << '\n';
      return true;
    }
  }
  return false;
}

bool OverwritesStandardInput(const std::string& output, std::ostream& err) {
  if (!WouldOverwrite(output, STDIN_FILENO)) return false;
  err << "sonavel-cli: " << Text(OverwritesInput(output, "")) << '\n';
  return true;
}

}  // namespace sonavel::cli
