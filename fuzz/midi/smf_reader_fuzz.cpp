// Any bytes as a Standard MIDI File: the reader must end, in bounds, with sorted lists, and the same
// note events whether it keeps the bends or not.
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
  // The bends and range controllers: in time order, in range; reading them changes no note event.
  for (std::size_t i = 0; i < reader.Controls.size(); ++i) {
    const auto& c = reader.Controls[i];
    if (c.Channel < 1 || c.Channel > 16 || c.Time < 0 || c.Value > (c.IsBend() ? 16383 : 127)) std::abort();
    if (i > 0 && reader.Controls[i - 1].Time > c.Time) std::abort();
  }
  const sonavel::TLecteurMidi plain(sonavel::TLecteurMidi::FromBytes{},
                                    std::string(reinterpret_cast<const char*>(data), size),
                                    sonavel::BendReading::Ignore);
  if (!plain.Controls.empty() || plain.NoteList.Count() != list.Count()) std::abort();
  for (std::size_t i = 0; i < list.Count(); ++i) {
    const auto& a = list.Item(i);
    const auto& b = plain.NoteList.Item(i);
    if (a.Time != b.Time || a.Channel != b.Channel || a.Key != b.Key || a.IsOn != b.IsOn || a.IsNote != b.IsNote) {
      std::abort();
    }
  }
  return 0;
}
