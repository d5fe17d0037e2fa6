// TFGrille: the window of one tablature: the measure line, the list of muted voices and the grid.
// It owns the tablature's model, made at its first activation.
#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QWidget>
#include <memory>
#include <string>

#include "consort/consort.h"
#include "ui/tgridsonavel.h"

namespace sonavel {

class TFInterface;
class CellInspector;
class ClipboardCommands;

class TFGrille : public QWidget {
  Q_OBJECT
 public:
  TFGrille(TFInterface& main, QWidget* parent = nullptr);
  ~TFGrille() override;

  QLineEdit* measureEdit;
  QWidget* mutePanel;
  QLabel* tacetLabel;
  QListWidget* muteList;
  TGridSonavel* Grille;
  // The faults marked in the grid and the pitch read-out (pitch_readout.h); the clipboard and the
  // grid's context menu (clipboard_commands.h).
  CellInspector* inspector;
  ClipboardCommands* clipboard;

  std::unique_ptr<TConsort> Consort;
  std::string FileName;
  std::string Folder;
  // The tablature's own instrument, as BeatMs is its own tempo.
  int Instrument = 2;
  // Named but never written (an imported tablature): its first save asks where.
  bool NeverSaved = false;

  void SetCaption(const std::string& caption);
  std::string Caption() const;
  // The first line of the measure memo.
  std::string MeasureLine() const;
  void SetMeasure(const std::string& text);
  // The tempo bar position that gives the model's BeatMs.
  int TempoPosition() const;

  void FormActivate();
  void UpdateVoiceList();
  // The close question; true when the window may close.
  bool FormCloseQuery();
  // Closes without asking again (the question has been answered).
  void CloseAnswered();
  bool Closed() const { return closed_; }

  void currentCellChanged();
  void GrilleKeyDown();
  void muteListChanged();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormClose();
  void ShowColumn(int col);

  TFInterface& main_;
  bool closed_ = false;
  bool answered_ = false;
};

}  // namespace sonavel
