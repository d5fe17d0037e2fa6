// Between the grid that the model edits and the tablature value that the files hold.
#pragma once
#include <string>
#include <vector>

#include "consort/grid.h"
#include "consort/prompts.h"
#include "tabfile/tablature.h"

namespace sonavel {

// The rows of texts of the grid.
std::vector<std::vector<std::string>> GridRows(const TabGrid& grid);

// Replaces everything the grid held by the rows (row 0 the durations; every row as wide as the
// first), then repaints it. The texts are moved out of the rows.
void FillGrid(TabGrid& grid, std::vector<std::vector<std::string>>&& rows);

// A read tablature is shown when its signature was found or when the user answers "&Oui" to
// "Signature introuvable. Continuer ?".
bool AcceptSignature(bool signatureFound, Prompts& prompts);

}  // namespace sonavel
