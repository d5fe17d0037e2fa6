// The syntax check as the Edit menu runs it: every faulty cell in turn is selected, scrolled to the
// left edge and its message shown, with its place beneath. A series of more than one box can be
// ended with "Arrêter".
#pragma once
#include <string>

namespace sonavel {

class TConsort;
class TCellule;
class Prompts;

// Where a faulty cell is, as the boxes of the check say it under the message: "Voix 2, colonne 5",
// columns counted from 1 as the grid shows them; a glide fault names the column of its "~" too.
std::string FaultPlace(const TCellule& cell);

// Returns the number of faulty cells.
int CheckSyntaxShown(TConsort& consort, Prompts& prompts);

}  // namespace sonavel
