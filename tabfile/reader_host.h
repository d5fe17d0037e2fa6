// What the tablature reader sets in the windows around it. The desktop program implements it over
// its progress gauge, tempo bar, instrument control and the measure memo of the window being filled;
// RecordedSettings keeps what was set, for tests and the command-line tool.
#pragma once
#include <optional>
#include <string>

namespace sonavel {

class TablatureReaderHost {
 public:
  virtual ~TablatureReaderHost() = default;
  // The width of the gauge in which the progress bar grows; 0 shows no progress.
  virtual int GaugeWidth() const = 0;
  // The progress bar's new width: gauge width x (position reached / text length), rounded.
  virtual void SetProgressWidth(int width) = 0;
  // The tempo bar's position from the file, already within 40..200; the host applies it to the
  // active tablature as a move of the tempo bar would.
  virtual void SetTempoPosition(int position) = 0;
  // The instrument from the file, already within 0..128; applied as a user's edit would be.
  virtual void SetInstrument(int instrument) = 0;
  // The measure memo's whole new text (the caption, verbatim, or "mesure inconnue").
  virtual void SetMeasureText(const std::string& text) = 0;
};

class RecordedSettings : public TablatureReaderHost {
 public:
  int GaugeWidth() const override { return Gauge; }
  void SetProgressWidth(int width) override {
    Progress = width;
    ++ProgressUpdates;
  }
  void SetTempoPosition(int position) override { TempoPosition = position; }
  void SetInstrument(int instrument) override { Instrument = instrument; }
  void SetMeasureText(const std::string& text) override { MeasureText = text; }

  int Gauge = 100;
  int Progress = 0;
  int ProgressUpdates = 0;
  std::optional<int> TempoPosition;
  std::optional<int> Instrument;
  std::optional<std::string> MeasureText;
};

}  // namespace sonavel
