// The table model over a tablature grid's store: the view asks only for the cells it shows.
#pragma once
#include <QAbstractTableModel>
#include <functional>

#include "consort/grid_store.h"

namespace sonavel {

class GridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit GridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : store_.Rows(); }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : store_.Cols(); }
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  GridStore& Store() { return store_; }
  const GridStore& Store() const { return store_; }
  void Resize(int cols, int rows);
  void SetText(int col, int row, std::string text);
  void SetRows(std::vector<std::vector<std::string>>&& rows);

  // What is drawn over the texts (the faults of the last check: background, font) and the tooltips,
  // by role; an invalid value leaves the role to the model.
  using Decorator = std::function<QVariant(int col, int row, int role)>;
  void SetDecorator(Decorator decorator) { decorator_ = std::move(decorator); }

  // Many changes at once (reading a file): one reset at the end instead of a signal per change.
  void BeginBulk();
  void EndBulk();
  bool InBulk() const { return bulk_ > 0; }

 signals:
  // A text typed into a cell, once its editor closed (never a text that the program sets).
  void CellEdited(int col, int row, const std::string& before, const std::string& after);

 private:
  GridStore store_;
  int bulk_ = 0;
  Decorator decorator_;
};

}  // namespace sonavel
