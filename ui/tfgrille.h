// TFGrille: the window of one tablature, and the document of the program: the measure line, the list
// of muted voices and the grid, with the tablature's model (made at its first activation), its file,
// its save and close question, and its exports (MIDI file, audio rendering, scale).
#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QUndoStack>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "consort/consort.h"
#include "ui/render_audio_dialog.h"
#include "ui/undo_commands.h"
#include "ui/tgridsonavel.h"

namespace sonavel {

class DocumentHost;
class PitchPane;
struct TablatureValue;
class CellInspector;
class ClipboardCommands;

class TFGrille : public QWidget {
  Q_OBJECT
 public:
  // A window named after path (its folder and file name), held by host.
  TFGrille(DocumentHost& host, const std::string& path, QWidget* parent = nullptr);
  ~TFGrille() override;

  // The grid of the tablature's texts, which the main window's commands work on.
  TGridSonavel* Grid() const { return grid_; }
  // The model, made at the first activation (none before).
  TConsort* Consort() const { return consort_.get(); }
  // The history of the tablature's edits, kept across saves. The modified mark follows it: undoing
  // back to the state saved clears it.
  QUndoStack* History() const { return undoStack_; }
  // The faults marked in the grid and the pitch read-out (pitch_readout.h); the clipboard and the
  // grid's context menu (clipboard_commands.h).
  CellInspector* Inspector() const { return inspector_; }
  ClipboardCommands* Clipboard() const { return clipboard_; }
  // The pitch pane under the grid (menu Fenêtres, "hauteurs exactes"), drawn again for the model's
  // accidentals.
  void ShowPitchPane(bool shown);
  void RebuildPitchPane();
  // Parts the window between the views as the settings remember them.
  void ApplyViewShares();

  // The file: its folder (with its final separator) and its name.
  const std::string& FileName() const { return fileName_; }
  const std::string& Folder() const { return folder_; }
  // Named but never written (an imported tablature): its first save asks where.
  bool NeverSaved() const { return neverSaved_; }
  // A new tablature, untitled: its first save asks where.
  void NameUntitled();
  // An imported tablature: named, not written yet.
  void NameImported(const std::string& name);
  // The tablature's own instrument, as the model's BeatMs is its own tempo.
  int Instrument() const { return instrument_; }
  void SetInstrument(int instrument) { instrument_ = instrument; }
  // Shows the column the cursor is on beside the mute list ("N tacet").
  void ShowColumn(int col);

  void SetCaption(const std::string& caption);
  std::string Caption() const;
  // The first line of the measure memo.
  std::string MeasureLine() const;
  void SetMeasure(const std::string& text);
  // The tempo bar position that gives the model's BeatMs.
  int TempoPosition() const;
  // The time signature of the measure line (2/2 without a "/").
  void TimeSignatureOf(std::uint8_t& numerator, std::uint8_t& denominator) const;

  // Shows the rows read from a file or an import in one model reset, and puts the cursor on the
  // first voice.
  void ShowRows(std::vector<std::vector<std::string>>&& rows);
  // Shows the grid as it is now, the cursor on its first voice.
  void ShowGrid();
  void UpdateVoiceList();
  // The close question; true when the window may close.
  bool maybeSave();
  // Closes without asking again (the question has been answered).
  void closeWithoutAsking();
  bool Closed() const { return closed_; }

  // Save and save as; true when the tablature is saved at the end. A save as from the File menu is
  // titled so, the one a first save makes is titled as the save.
  bool save();
  bool saveAs(bool fromItsMenu = true);
  // The exports: a Standard MIDI File, a WAV file rendered as playback sounds, a Scala file, a
  // MusicXML score.
  void exportMidi();
  void renderAudio();
  void saveScale();
  void exportScore();

  // Makes the model at the first activation; afterwards shows the tablature's own settings again.
  void windowActivated();

  // Edits, each one step of the history. A change of the grid by a command of the Edit menu (or
  // any change of its texts and shape): what it changed is kept under a command of the kind given.
  void EditShape(ShapeEdit edit, const std::function<void()>& change);
  void EditFillEmptyCells(const std::function<void()>& change);
  void EditResolveColumns(const std::function<void()>& change);
  void EditJustTuning(const std::function<void()>& change);
  // A toolbar button's or a shortcut's command on the cursor's cell, named by caption ("le dièze").
  void EditCell(const QString& caption, const std::function<void()>& change);

  // What the undo commands apply. Each stops playback first and leaves the model to check the
  // cells again.
  void ApplyCellText(GridCursor cell, const std::string& text);
  void ApplyGridChange(const GridChange& change, bool redo, GridCursor cursor);
  void ApplyMeasure(const std::string& text);

  // The changes that the history does not hold, yet the file keeps: the tempo, the instrument, a
  // tablature not yet written (new or imported).
  void SetChangedBesideHistory(bool changed);
  bool ChangedBesideHistory() const { return changedBesideHistory_; }
  // The tablature is as its file holds it.
  void MarkSaved();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateMeasureLine();
  void CreateMutePanel();
  void LayOut();
  void KeepHistory();
  void currentCellChanged();
  void gridKeyPressed();
  void cellEdited(int col, int row, const std::string& before, const std::string& after);
  void measureEdited(const QString& text);
  void RefreshModified();
  // Snapshots the grid around change and returns what it changed, with the cursors. An edit that
  // changes nothing is not kept, and the modified mark stays as the command left it.
  struct Edit {
    GridChange Change;
    GridCursor Before;
    GridCursor After;
  };
  Edit Record(const std::function<void()>& change);
  GridCursor Cursor() const { return {grid_->Col(), grid_->Row()}; }
  bool eventFilter(QObject* watched, QEvent* event) override;
  void muteListChanged();
  void finishClosing();
  // Writes the tablature to its file, asking where first for a save as or an untitled tablature.
  bool WriteTablature(bool askWhere, const char* title);
  // Stops playback before a command that works on the whole tablature.
  void StopPlayback();
  // Checks the syntax before an export; true when it is right or the user goes on anyway.
  bool AcceptFaults();
  // Keeps the rendered file, or drops a stopped one, and says how the rendering ended.
  void FinishRendering(const RenderAudioDialog::Outcome& outcome, OfflineFileSynth& synth, const std::string& path);

  DocumentHost& host_;
  QLineEdit* measureEdit_ = nullptr;
  QWidget* mutePanel_ = nullptr;
  QLabel* tacetLabel_ = nullptr;
  QListWidget* muteList_ = nullptr;
  TGridSonavel* grid_ = nullptr;
  CellInspector* inspector_ = nullptr;
  ClipboardCommands* clipboard_ = nullptr;
  PitchPane* pitchPane_ = nullptr;
  // The grid above the pitch view, and both beside the lattice.
  QSplitter* pitchSplit_ = nullptr;
  QSplitter* latticeSplit_ = nullptr;
  QUndoStack* undoStack_ = nullptr;
  std::unique_ptr<TConsort> consort_;
  std::string fileName_;
  std::string folder_;
  int instrument_ = 2;
  bool neverSaved_ = false;
  bool closed_ = false;
  bool answered_ = false;
  bool changedBesideHistory_ = false;
  // The measure line as the history last left it, and the typing session in it: the keys typed
  // without leaving it are one edit.
  std::string measureShown_;
  int measureTyping_ = 0;
};

// Ends the typing in an open cell of grid, keeping what was typed.
void CommitCellEditor(TGridSonavel& grid);

}  // namespace sonavel
