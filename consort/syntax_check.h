// The syntax check as the Edit menu runs it: every faulty cell in turn is selected, scrolled to the
// left edge and its message shown. A series of more than one box can be ended with "Arrêter".
#pragma once

namespace sonavel {

class TConsort;
class Prompts;

// Returns the number of faulty cells.
int CheckSyntaxShown(TConsort& consort, Prompts& prompts);

}  // namespace sonavel
