// render, in a build without the embedded synthesizer (core only): says so.
#include <ostream>

#include "app/cli/commands.h"

namespace sonavel::cli {

int RunRender(const Arguments&, std::ostream&, std::ostream& err) {
  err << "sonavel-cli: ce programme a été construit sans synthétiseur, render est indisponible\n";
  return ExitError;
}

}  // namespace sonavel::cli
