// The tempo bar: the track bar with its scale above, and its label following the thumb.
#pragma once
#include <QLabel>
#include <QSlider>
#include <QWidget>
#include <optional>

namespace sonavel {

class TempoBar : public QWidget {
  Q_OBJECT
 public:
  explicit TempoBar(QWidget* parent = nullptr);
  QSlider* slider;
  QLabel* label;
  // Moves the label above the thumb.
  void PlaceLabel();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int ThumbCentre(int position) const;
  QLabel* scale_[3];
};

// The beat length of a tempo bar position, and the tempo shown for it.
int BeatMsOfPosition(int position);
int ShownTempo(int beatMs);
// The position whose tempo is nearest to bpm beats per minute: only 6000/k exist (k from 1 to 161).
int NearestTempoPosition(double bpm);
// The exact tempo of a position in beats per minute, the French way, as few decimals as it needs
// up to two: "100", "89,55".
QString TempoText(int position);
// A tempo typed by the user ("90", "89,5", "89.5"); nothing when it is no positive number.
std::optional<double> ReadTypedTempo(const QString& text);

}  // namespace sonavel
