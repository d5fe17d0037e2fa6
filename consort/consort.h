// TConsort: the model of one open tablature, over its grid.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "consort/grid.h"
#include "consort/playback.h"
#include "consort/prompts.h"
#include "notation/cellule.h"

namespace sonavel {

class TMidi;
class PlaybackTimer;
class PlaybackHost;
class PlaybackAlarm;
class TEnregistreurMidi;

// Voices beyond this have no channel and no mute flag: they are checked but never sounded or exported.
inline constexpr int MaxVoices = 16;
// What the check and the export say once of a tablature of more voices than that; empty otherwise.
std::string VoicesNotPlayedMessage(int voices);

class TConsort {
 public:
  // A model that is only read, checked, edited or exported: no MIDI output, no timer.
  TConsort(TabGrid& grid, std::string caption, Prompts& prompts);
  // A model that plays: its playback on midi, paced by timer, gets the instrument at once.
  TConsort(TabGrid& grid, std::string caption, int instrument, PlaybackTimer& timer, TMidi& midi,
           Prompts& prompts, double glissStep = DefaultGlissStep);
  ~TConsort();
  TConsort(const TConsort&) = delete;
  TConsort& operator=(const TConsort&) = delete;

  // The grid the model works on (its texts, shape, cursor and cells).
  TabGrid& Grid() { return grid_; }
  const TabGrid& Grid() const { return grid_; }
  // The first line of the measure memo, as the file keeps it.
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption) { caption_ = std::move(caption); }

  // The column playback sounds next (and the one stepping plays).
  std::int32_t CurrentColumn() const { return currentColumn_; }
  void GoToColumn(std::int32_t col) { currentColumn_ = col; }
  // Brings the current column back within the grid after columns went.
  void KeepCurrentColumnInGrid();
  // The tempo: the milliseconds of a beat (0: none set).
  std::int32_t BeatMs() const { return beatMs_; }
  void SetBeatMs(std::int32_t beatMs) { beatMs_ = beatMs; }
  // Stepping column by column: the playback timer's ticks do not move on.
  bool StepMode() const { return stepMode_; }
  void SetStepMode(bool stepping) { stepMode_ = stepping; }
  // Read in Pythagorean tuning: the cells without their syntonic corrections.
  bool Pythagorean() const { return pythagorean_; }
  void SetPythagorean(bool pythagorean) { pythagorean_ = pythagorean; }

  // Changed since the file was written (or never written). Every edit of the model marks it; the
  // window clears it when it saved, or when undoing brings the tablature back to what was saved.
  bool IsModified() const { return modified_; }
  void MarkModified() { modified_ = true; }
  void MarkSaved() { modified_ = false; }

  // What the last syntax check found, until an edit makes it stale (MarkUnchecked): every cell
  // right, and the last cell edited right.
  bool SyntaxOk() const { return syntaxOk_; }
  bool LastCellOk() const { return lastCellOk_; }

  // The muted voices, indexed 1..16 ([0] unused).
  using Mutes = std::array<bool, MaxVoices + 1>;
  const Mutes& MutedVoices() const { return mute_; }
  void SetMutedVoices(const Mutes& mute) { mute_ = mute; }
  void SetMuted(int voice, bool muted) {
    if (voice >= 1 && voice <= MaxVoices) mute_[static_cast<std::size_t>(voice)] = muted;
  }

  // Model
  TCellule* CellAt(int row, int col) const;
  // Attaches a cell to every voice position that lacks one, and relinks every cell's Row, Col and
  // Prev to its position, so that the links stay right after columns or voices moved.
  void EnsureCells();
  void CheckSyntax(bool show);
  // The columns whose duration the last check found badly written (BadDurationMessage), in order.
  const std::vector<int>& DurationFaults() const { return durationFaults_; }
  // Called after every syntax check, whoever ran it: the window marks the faults it found.
  void OnChecked(std::function<void()> checked) { checked_ = std::move(checked); }
  void Select(int row, int col);
  void SetEditing(bool allowed);
  void SetInstrument(int instrument);
  void StartTimer();
  void StopTimer();
  // The duration of a column: in milliseconds at BeatMs, or in beats.
  double ColumnDuration(int col, bool beats) const;
  // Marks the cells as changed since the last check.
  void MarkUnchecked(bool syntaxToo = true);
  bool IsMuted(int voice) const {
    return voice < 1 || voice > MaxVoices || mute_[static_cast<std::size_t>(voice)];
  }

  // Playback: the transport of this model (playback.h), attached when the model is to sound. The
  // operations below act on it; without one they only release the grid for editing.
  void AttachPlayback(TMidi& midi, PlaybackTimer& timer, double glissStep = DefaultGlissStep);
  bool HasPlayback() const { return playback_ != nullptr; }
  Playback& Player() { return *playback_; }
  void SetHost(PlaybackHost* host);
  void PlayColumn(int col);
  void PlayGlissandi(int col);
  void Advance();
  void Stop();
  void Rewind();
  bool Gliding() const { return playback_ && playback_->Gliding(); }
  void SetGlissStep(double step);
  std::int64_t LastOnsetUs() const { return playback_ ? playback_->LastOnsetUs() : 0; }
  std::int64_t NextOnsetUs() const { return playback_ ? playback_->NextOnsetUs() : 0; }
  // A column's duration at BeatMs, in whole microseconds (0 for a column of no or negative duration).
  std::int64_t ColumnDurationUs(int col) const;
  static constexpr std::int64_t MaxPaintLeadUs = Playback::MaxPaintLeadUs;

  // Column resolution: merges every all-hold column into the one before it. True when it merged.
  bool ResolveColumns();

  // Cell editing on the grid's current cell
  void StepLetter(bool up);
  void Sharpen();
  void Flatten();
  void StepComma(bool up);
  void StepOctave(bool up);
  void MoveColumn(bool right);
  void MoveVoice(bool up);

  // Changes of shape (the Edit menu). They move texts only: the cells stay at their positions and the
  // next check brings them up to date. Each returns true when it changed something.
  bool AddColumn();
  bool AddVoice();
  bool InsertColumn();
  bool InsertVoice();
  bool DeleteColumn();
  bool DeleteVoice();
  bool AddSeveral(int columns, int voices);
  // Writes "=" into every empty voice cell; true (and Modified) when it wrote anything.
  bool FillEmptyCells();

  // MIDI export; false when the user declined at the syntax question.
  bool ExportMidi(TEnregistreurMidi& writer, int instrument);

  // The output of the playback; only with one attached.
  TMidi& Midi() { return playback_->Midi(); }
  Prompts& UserPrompts() { return prompts_; }

 private:
  void ClearCells();
  // The read-modify-write of the one-cell edits: the cursor's cell, changed by edit (false: left
  // as it was), the tablature then modified and unchecked.
  void EditCursorCell(const std::function<bool(std::string&)>& edit);

  TabGrid& grid_;
  std::string caption_;
  std::int32_t currentColumn_ = 0;
  std::int32_t beatMs_ = 0;
  bool stepMode_ = false;
  bool modified_ = false;
  bool lastCellOk_ = false;
  bool syntaxOk_ = false;
  bool pythagorean_ = false;
  Mutes mute_{};
  std::function<void()> checked_;
  Prompts& prompts_;
  std::vector<int> durationFaults_;

  std::unique_ptr<Playback> playback_;
};

inline constexpr const char* BadTextMessage = "Impossible d'interpréter le texte ";
inline constexpr const char* GridIndexMessage = "Index de grille hors limites";

}  // namespace sonavel
