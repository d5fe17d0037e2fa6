// The refusal every writing command makes before it reads anything: an output that is one of the
// command's own inputs (the same file by another name, through a link) would be replaced by what is
// made from it.
#pragma once
#include <initializer_list>
#include <iosfwd>
#include <string>

namespace sonavel::cli {

// True, the error stream told, when `output` is one of `inputs` (empty names are no input).
bool OverwritesAnInput(const std::string& output, std::initializer_list<std::string> inputs, std::ostream& err);
// True, the error stream told, when `output` is the file the standard input reads.
bool OverwritesStandardInput(const std::string& output, std::ostream& err);

}  // namespace sonavel::cli
