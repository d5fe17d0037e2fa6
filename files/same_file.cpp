#include "files/same_file.h"

#include <sys/stat.h>

namespace sonavel {
namespace {

bool SameRegularFile(const struct stat& out, const struct stat& in) {
  return S_ISREG(out.st_mode) && out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

}  // namespace

bool WouldOverwrite(const std::string& output, const std::string& input) {
  struct stat out {};
  struct stat in {};
  // stat, not lstat: a link to the input leads to it, and writing through the link replaces it.
  if (output.empty() || input.empty() || ::stat(output.c_str(), &out) != 0 || ::stat(input.c_str(), &in) != 0) {
    return false;
  }
  return SameRegularFile(out, in);
}

bool WouldOverwrite(const std::string& output, int inputDescriptor) {
  struct stat out {};
  struct stat in {};
  if (output.empty() || ::stat(output.c_str(), &out) != 0 || ::fstat(inputDescriptor, &in) != 0) return false;
  return SameRegularFile(out, in);
}

}  // namespace sonavel
