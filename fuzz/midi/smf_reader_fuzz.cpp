// Any bytes as a Standard MIDI File: the reader must end, in bounds, with a sorted list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "midi/smf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const sonavel::TLecteurMidi reader(sonavel::TLecteurMidi::FromBytes{},
                                     std::string(reinterpret_cast<const char*>(data), size));
  const auto& list = reader.NoteList;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    const auto& e = list.Item(i);
    if (e.Channel < 1 || e.Channel > 16 || e.Time < 0) std::abort();
    if (i > 0 && list.Item(i - 1).Time > e.Time) std::abort();
  }
  return 0;
}
