// The tempo bar: the track bar with its scale above, and its label following the thumb.
#pragma once
#include <QLabel>
#include <QSlider>
#include <QWidget>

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

}  // namespace sonavel
