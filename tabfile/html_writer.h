// The writer of the HTML tablature format.
#pragma once
#include <string>
#include <vector>

#include "tabfile/tablature.h"

namespace sonavel {

// The lines of the tablature file, in the program's UTF-8, without line ends: the head with the
// signature, the tempo position and the instrument (InitialTempoPosition and MinInstrument when the
// value has none), then the table with its caption (only when the measure text is not empty), one
// header row of the durations and one row per voice. Texts are written as they are, unescaped.
std::vector<std::string> BuildHtmlLines(const Tablature& tablature);

// The bytes of a file holding these lines: Windows-1252, each line followed by CR LF.
std::string EncodeTablatureFile(const std::vector<std::string>& lines);

}  // namespace sonavel
