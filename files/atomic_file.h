// Writing a whole file so that a failure never loses the old one: the bytes go to a hidden temporary
// file beside the target, are flushed to the disk, and only then replace the target by a rename.
// Every file the program writes goes through here.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "files/message.h"

namespace sonavel {

// A file being written to replace `target` as a whole.
//
// The temporary file is named after the target (".NAME.sonavel-PID-XXXXXX", hidden so that a
// leftover does not clutter the folder) and locked with flock while it is written; a leftover of an
// earlier save of the same target that no living process holds (a save killed with SIGKILL) is
// removed when the next save starts. A symbolic link is followed, so the file it names is replaced
// (or created, when the link dangles); an existing file keeps its permissions, and one that nobody
// may write (mode 444) is refused: its owner meant it to stay. Another hard link to the file replaced
// keeps the former content, as with any file replaced whole. A FIFO or a character device (/dev/null, /dev/stdout on a
// terminal or a pipe) is written straight into, never replaced; any other kind of file is refused.
class AtomicFile {
 public:
  explicit AtomicFile(const std::string& target);
  // Abandons the file unless Commit succeeded.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // True while every step went well; once one failed, the other calls do nothing.
  bool Ok() const { return error_ == 0; }
  // Why the first step that failed did: "Ne peut créer le fichier TARGET", with the system's reason
  // (MessageId::CreateFailed, the target as it was named). Meaningful only when not Ok.
  Message Failure() const { return {MessageId::CreateFailed, {requested_}, error_}; }
  // True when the target is a FIFO or a character device, written straight into: nothing can be
  // taken back, and WriteAt is refused.
  bool Streaming() const { return streaming_; }
  // The file being written (the target itself when streaming).
  const std::string& WrittenPath() const { return written_; }
  // Bytes written so far at the end of the file.
  std::uint64_t Size() const { return size_; }

  bool Write(std::string_view bytes);
  // Overwrites bytes already written, at `offset` (a header completed at the end).
  bool WriteAt(std::uint64_t offset, std::string_view bytes);
  // Flushes the file to the disk, renames it over the target and flushes the folder.
  bool Commit();
  // Removes the temporary file; the target is left as it was.
  void Abandon();

 private:
  // Writes all of bytes, at offset when given (else at the current position); false after Fail.
  bool WriteAll(std::string_view bytes, const std::uint64_t* offset);
  void Fail(int error);
  void Open(const std::string& target);

  int fd_ = -1;
  int error_ = 0;
  bool streaming_ = false;
  bool done_ = false;
  std::string requested_;  // the target as it was named
  std::string target_;     // links resolved
  std::string written_;  // the temporary file, or the target when streaming
  std::uint64_t size_ = 0;
};

// Writes `bytes` as the file `path` through an AtomicFile: done, or why not (AtomicFile::Failure);
// then any older file of that name is untouched and no temporary file is left behind.
Outcome WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace sonavel
