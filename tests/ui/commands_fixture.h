// Helpers of the command tests: tablatures given as rows of cell texts.
#pragma once
#include <string>
#include <vector>

#include "ui_fixture.h"

namespace sonavel::testing {

using Rows = std::vector<std::vector<std::string>>;

class CommandsTest : public UiTest {
 protected:
  // A new tablature window holding these rows (row 0 the durations), saved state: not modified.
  TFGrille* Make(const Rows& rows) {
    TFGrille* window = New(QString::number(rows.front().size()), QString::number(rows.size() - 1));
    EXPECT_NE(window, nullptr);
    if (!window) return nullptr;
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
      for (int col = 0; col < static_cast<int>(rows[row].size()); ++col) window->Grid()->SetCell(col, row, rows[row][col]);
    }
    window->Consort()->EnsureCells();
    // The starting point, as if just saved: the history and the mark start from here.
    window->MarkSaved();
    return window;
  }
  static Rows Texts(const TFGrille* window) {
    Rows rows(static_cast<std::size_t>(window->Grid()->RowCount()));
    for (int row = 0; row < window->Grid()->RowCount(); ++row) {
      for (int col = 0; col < window->Grid()->ColCount(); ++col) rows[row].push_back(window->Grid()->Cell(col, row));
    }
    return rows;
  }
  // Makes the main window the active one, so that its shortcuts work.
  void ActivateMain() {
    main_->activateWindow();
    QApplication::setActiveWindow(main_.get());
    QCoreApplication::processEvents();
  }
};

}  // namespace sonavel::testing
