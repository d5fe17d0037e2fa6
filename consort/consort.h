// TConsort: the model of one open tablature, over its grid.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "consort/glide.h"
#include "consort/grid.h"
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

class TConsort {
 public:
  TConsort(TabGrid& grid, std::string caption, int instrument, PlaybackTimer& timer, TMidi& midi,
           Prompts& prompts);
  ~TConsort();
  TConsort(const TConsort&) = delete;
  TConsort& operator=(const TConsort&) = delete;

  TabGrid& Grid;
  std::string Caption;
  std::int32_t CurrentColumn = 0;
  PlaybackTimer& Timer;
  std::int32_t BeatMs = 0;
  bool StepMode = false;
  bool Modified = false;
  bool LastCellOk = false;
  bool SyntaxOk = false;
  bool Pythagorean = false;
  std::array<bool, MaxVoices + 1> Mute{};  // indexed 1..16; [0] unused

  // Model
  TCellule* CellAt(int row, int col) const;
  // Attaches a cell to every voice position that lacks one, and relinks every cell's Row, Col and
  // Prev to its position, so that the links stay right after columns or voices moved.
  void EnsureCells();
  void CheckSyntax(bool show);
  void Select(int row, int col);
  void SetEditing(bool allowed);
  void SetInstrument(int instrument);
  void StartTimer();
  void StopTimer();
  // The duration of a column: in milliseconds at BeatMs, or in beats.
  double ColumnDuration(int col, bool beats) const;
  // Marks the cells as changed since the last check.
  void MarkUnchecked(bool syntaxToo = true);
  bool IsMuted(int voice) const { return voice < 1 || voice > MaxVoices || Mute[voice]; }

  // Playback (playback.cpp). Onsets follow ideal times: a column started by the timer's tick begins
  // at the previous column's ideal end; PlayColumn called directly (play, next, previous, a clicked
  // column) starts a new chain from now, and so does a tick later than the column it starts lasts.
  // The tick comes early by what painting the highlight recently cost and by the timer's slack (at
  // most 3 ms, at most a quarter of the column), so that the notes, which follow the paint, sound at
  // the ideal onset itself.
  // A glide runs in slices paced by the clock; the tick that falls due during a glide waits for its
  // end, and the next column then starts a new chain.
  void SetHost(PlaybackHost* host) { host_ = host; }
  void PlayColumn(int col);
  void PlayGlissandi(int col);
  void Advance();
  void Stop();
  void Rewind();
  bool Gliding() const { return gliding_; }
  // The ideal onset of the column played last, on the timer's clock.
  std::int64_t LastOnsetUs() const { return lastOnsetUs_; }
  // The ideal onset of the column after it; the timer is armed a little before (see below).
  std::int64_t NextOnsetUs() const { return nextOnsetUs_; }
  // A column's duration at BeatMs, in whole microseconds (0 for a column of no or negative duration).
  std::int64_t ColumnDurationUs(int col) const;
  static constexpr std::int64_t MaxPaintLeadUs = 3'000;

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

  TMidi& Midi() { return midi_; }
  Prompts& UserPrompts() { return prompts_; }

 private:
  void ClearCells();
  void PlayColumnAt(int col, std::int64_t onsetUs);
  void GlideSlice();
  void EndGlide(bool jumpToTargets);

  TMidi& midi_;
  Prompts& prompts_;
  PlaybackHost* host_ = nullptr;

  // Playback state
  bool chained_ = false;           // nextOnsetUs_ is the ideal onset of the next column
  std::int64_t nextOnsetUs_ = 0;
  std::int64_t lastOnsetUs_ = 0;
  std::int64_t armedUs_ = 0;       // the deadline this model gave the timer
  std::int64_t paintLeadUs_ = 0;   // what painting the highlight recently cost (a decaying peak)
  Glide glide_;
  bool gliding_ = false;
  bool glideArrived_ = false;      // the last pass was sent; the glide ends when its wire time is over
  std::int64_t nextPassUs_ = 0;
  bool advanceWaiting_ = false;    // a tick came during the glide
  std::unique_ptr<PlaybackAlarm> glideAlarm_;
};

// The glissando step in cents shared by the whole program (glissando speed control / 100).
inline double GlissStep = 0.07;

inline constexpr const char* BadTextMessage = "Impossible d'interpréter le texte ";
inline constexpr const char* GridIndexMessage = "Index de grille hors limites";

}  // namespace sonavel
