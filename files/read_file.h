// Reading a whole input into memory, never more than a limit: a hostile or mistaken input (a huge
// file, /dev/zero, an endless pipe) is refused once the limit is passed, instead of filling memory.
#pragma once
#include <cstddef>
#include <string>

namespace sonavel {

struct ReadResult {
  std::string Bytes;
  int Error = 0;          // the errno of the read that failed; 0 when all went well
  bool TooLarge = false;  // more than the limit was there: Bytes holds limit + 1 bytes
};

// Reads the file (whatever it is: a file, a FIFO, a device) up to limit + 1 bytes.
ReadResult ReadWholeFile(const std::string& path, std::size_t limit);
// The same from a descriptor already open (standard input), which stays open.
ReadResult ReadWholeDescriptor(int fd, std::size_t limit);

}  // namespace sonavel
