// A tablature model over an in-memory grid, a recording MIDI output and scripted prompts.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "consort/consort.h"
#include "consort/memory_grid.h"
#include "consort/playback_timer.h"
#include "midi/recording_backend.h"
#include "midi/tmidi.h"

namespace sonavel::testing {

struct ConsortFixture {
  // rows[0] are the durations, rows[v] voice v.
  explicit ConsortFixture(const std::vector<std::vector<std::string>>& rows, int instrument = 1)
      : grid(static_cast<int>(rows.empty() ? 1 : rows[0].size()), static_cast<int>(rows.size())),
        recorder(new RecordingBackend()),
        midi(std::unique_ptr<MidiBackend>(recorder)) {
    for (std::size_t r = 0; r < rows.size(); ++r) grid.SetRow(static_cast<int>(r), rows[r]);
    consort = std::make_unique<TConsort>(grid, "4/4", instrument, timer, midi, prompts);
  }
  std::string Text(int col, int row) const { return grid.Cell(col, row); }
  std::vector<std::string> Row(int row) const {
    std::vector<std::string> texts;
    for (int c = 0; c < grid.ColCount(); ++c) texts.push_back(grid.Cell(c, row));
    return texts;
  }

  MemoryGrid grid;
  RecordingBackend* recorder;  // owned by midi
  TMidi midi;
  ManualTimer timer;
  ScriptedPrompts prompts;
  std::unique_ptr<TConsort> consort;
};

}  // namespace sonavel::testing
