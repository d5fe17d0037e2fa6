// Widens a grid's columns to show their longest text whole, never below the grid's usual width. Only
// the columns whose texts changed are measured again, so that typing in a long tablature stays quick.
#pragma once
#include <QObject>
#include <set>

namespace sonavel {

class TGridSonavel;

class ColumnWidths : public QObject {
  Q_OBJECT
 public:
  // `minimum` is the width every column keeps at least.
  ColumnWidths(TGridSonavel& grid, int minimum);

  // The width that shows every text of the column.
  int Wanted(int col) const;

 private:
  void Fit(int first, int last);
  void FitAll();

  TGridSonavel& grid_;
  int minimum_;
  // Columns made wider than the minimum, to bring back when their long texts go.
  std::set<int> widened_;
};

}  // namespace sonavel
