#include "consort/consort.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "consort/playback_timer.h"
#include "midi/tmidi.h"
#include "files/message.h"
#include "notation/duration.h"

namespace sonavel {

TConsort::TConsort(TabGrid& grid, std::string caption, int instrument, PlaybackTimer& timer, TMidi& midi,
                   Prompts& prompts, double glissStep)
    : TConsort(grid, std::move(caption), prompts) {
  AttachPlayback(midi, timer, glissStep);
  SetInstrument(instrument);
}

TConsort::TConsort(TabGrid& grid, std::string caption, Prompts& prompts)
    : grid_(grid), caption_(std::move(caption)), prompts_(prompts) {
  // Fresh cells: none of a former model's parses survives.
  ClearCells();
  grid_.LinkVoiceCells();
}

TConsort::~TConsort() {
  playback_.reset();
  ClearCells();
}

void TConsort::AttachPlayback(TMidi& midi, PlaybackTimer& timer, double glissStep) {
  playback_ = std::make_unique<Playback>(*this, midi, timer, glissStep);
}

void TConsort::SetHost(PlaybackHost* host) {
  if (playback_) playback_->SetHost(host);
}

void TConsort::PlayColumn(int col) {
  if (playback_) playback_->PlayColumn(col);
}

void TConsort::PlayGlissandi(int col) {
  if (playback_) playback_->PlayGlissandi(col);
}

void TConsort::Advance() {
  if (playback_) playback_->Advance();
}

void TConsort::Stop() {
  if (playback_) {
    playback_->Stop();
  } else {
    SetEditing(true);
  }
}

void TConsort::Rewind() {
  Stop();
  currentColumn_ = 0;
  grid_.SetLeftCol(0);
  grid_.SetCursor(0, grid_.Row());
  Select(-1, 0);
}

void TConsort::SetGlissStep(double step) {
  if (playback_) playback_->SetGlissStep(step);
}

void TConsort::ClearCells() { grid_.ClearObjects(); }

TCellule* TConsort::CellAt(int row, int col) const { return grid_.Object(col, row); }

void TConsort::EnsureCells() { grid_.LinkVoiceCells(); }

std::string VoicesNotPlayedMessage(int voices) {
  if (voices <= MaxVoices) return {};
  return Text({MessageId::VoicesNotPlayed, {std::to_string(voices)}});
}

void TConsort::CheckSyntax(bool show) {
  EnsureCells();
  syntaxOk_ = true;
  const int rows = grid_.RowCount();
  const int cols = grid_.ColCount();
  durationFaults_.clear();
  if (rows > 0) {
    for (int col = 0; col < cols; ++col) {
      if (IsWellWrittenDuration(grid_.Cell(col, 0))) continue;
      durationFaults_.push_back(col);
      syntaxOk_ = false;
      if (show) {
        Select(0, col);
        grid_.SetLeftCol(col);
        prompts_.Message(BadDurationMessage);
      }
    }
  }
  for (int row = 1; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      TCellule* cell = CellAt(row, col);
      bool ok = cell->Parse(grid_.Cell(col, row), cell->Prev, pythagorean_);
      if (col == cols - 1) ok = CheckLastColumn(*cell) && ok;
      if (ok) {
        lastCellOk_ = true;
        continue;
      }
      syntaxOk_ = false;
      lastCellOk_ = false;
      if (show) {
        Select(row, col);
        grid_.SetLeftCol(col);
        prompts_.Message(std::string(cell->ErrorText));
      }
    }
  }
  if (checked_) checked_();
}

void TConsort::Select(int row, int col) {
  if (row == -1) {
    grid_.SetSelection({col, 0, col, grid_.RowCount() - 1});
  } else {
    grid_.SetSelection({col, row, col, row});
  }
}

void TConsort::SetEditing(bool allowed) { grid_.SetEditing(allowed); }

void TConsort::SetInstrument(int instrument) {
  if (!playback_) return;  // a model with no output has no instrument to send
  TMidi& midi = playback_->Midi();
  for (int voice = 1; voice < grid_.RowCount() && voice <= MaxVoices; ++voice) {
    midi.ProgramChange(voice, instrument);  // 0 plays as program 1
  }
}

void TConsort::StartTimer() {
  if (playback_) playback_->StartTimer();
}

void TConsort::StopTimer() {
  if (playback_) playback_->StopTimer();
}

double TConsort::ColumnDuration(int col, bool beats) const {
  const Fraction f = ParseDuration(grid_.Cell(col, 0));
  if (f.Denominator == 0) return 0.0;  // a column of no duration
  if (beats) return FractionBeats(f);
  const std::int64_t product = static_cast<std::int64_t>(beatMs_) * f.Numerator;
  return static_cast<double>(product) / static_cast<double>(f.Denominator);
}

std::int64_t TConsort::ColumnDurationUs(int col) const {
  const double us = ColumnDuration(col, false) * 1000.0;
  if (!(us > 0.0)) return 0;  // no duration, a negative one, or not a number
  constexpr double kLongest = 1.0e15;  // some thirty years: far beyond any real column
  return static_cast<std::int64_t>(std::nearbyint(std::min(us, kLongest)));
}

void TConsort::KeepCurrentColumnInGrid() {
  if (currentColumn_ >= grid_.ColCount()) currentColumn_ = grid_.ColCount() - 1;
}

void TConsort::MarkUnchecked(bool syntaxToo) {
  lastCellOk_ = false;
  if (syntaxToo) syntaxOk_ = false;
}

}  // namespace sonavel
