// PitchView: the pitch picture of a tablature in a pane, its columns as wide as the grid's and
// scrolled with them. Fed plain values: the picture, the columns' widths and the scroll offset.
#pragma once
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "plot/pitch_picture.h"
#include "plot/pitch_scene.h"

namespace sonavel {

class PitchView : public QWidget {
  Q_OBJECT
 public:
  explicit PitchView(QWidget* parent = nullptr);

  void SetPicture(PitchPicture picture);
  const PitchPicture& Picture() const { return picture_; }
  // The columns as the grid shows them: every column's width, and where the first one starts in this
  // view (right of the keys' names) when the grid is not scrolled.
  void SetColumnWidths(const std::vector<int>& widths);
  void SetColumnWidth(int column, int width);
  void SetPlotLeft(int x);
  int PlotLeft() const { return plotLeft_; }
  // How far the grid is scrolled, in pixels.
  void SetScroll(int pixels);
  // The column drawn highlighted (the one being played, or the cursor's); -1 for none.
  void SetHighlightedColumn(int column);
  int HighlightedColumn() const { return highlighted_; }
  // The text shown when the pointer rests on a note: given the note's voice and the column under the
  // pointer. Without one, the note's name, frequency and cents.
  void SetReadOut(std::function<QString(int voice, int column)> readOut) { readOut_ = std::move(readOut); }

  // Where a column is drawn, in this view's coordinates.
  QRect ColumnRect(int column) const;
  // The column under x; -1 outside every column.
  int ColumnAt(int x) const;
  // The note drawn at a point, as the voice and the column of the cell under the point.
  struct Hit {
    int Voice = 0;
    int Column = 0;
    std::size_t Mark = 0;
  };
  std::optional<Hit> HitAt(QPoint point) const;
  QString ReadOut(const Hit& hit) const;

 signals:
  // A note was clicked: the cell of the voice in the column under the pointer.
  void CellClicked(int voice, int column);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  PitchScene Scene() const;
  double X(int column) const;

  PitchPicture picture_;
  std::vector<std::int64_t> starts_{0};  // where each column starts, unscrolled; one more than columns
  int plotLeft_ = static_cast<int>(SceneNamesWidth);
  int scroll_ = 0;
  int highlighted_ = -1;
  std::function<QString(int, int)> readOut_;
};

}  // namespace sonavel
