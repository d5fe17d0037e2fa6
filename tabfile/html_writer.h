// The writer of the HTML tablature format.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/message.h"
#include "tabfile/tablature.h"

namespace sonavel {

// The lines of the tablature file, in the program's UTF-8, without line ends: the head with the
// signature, the tempo position and the instrument (InitialTempoPosition and MinInstrument when the
// value has none), then the table with its caption (only when the measure text is not empty), one
// header row of the durations and one row per voice. Texts are written as they are, unescaped:
// CheckStorable is called first, and its TabFileError goes to the caller.
std::vector<std::string> BuildHtmlLines(const Tablature& tablature);

// Throws TabFileError when the tablature cannot be written so that it reads back the same: more
// than MaxTablatureCells cells, a '<' in a cell (the reader would take it for the start of a tag),
// "/TR" in a duration (the end of the header row), "</" in the measure line (the end of the caption
// or of the table). The message names the voice and the column.
void CheckStorable(const Tablature& tablature);

// Why a text cannot be stored in the cell at (row, col), row 0 being the durations, in the words of
// CheckStorable; none when it can.
std::optional<Message> UnstorableCellMessage(std::string_view text, std::size_t row, std::size_t col);
// "Tablature trop grande pour être enregistrée : N cellules, M au plus", for a grid of that many cells.
Message TooManyCellsMessage(std::size_t cells);

// The bytes of a file holding these lines: Windows-1252, each line followed by CR LF.
std::string EncodeTablatureFile(const std::vector<std::string>& lines);

}  // namespace sonavel
