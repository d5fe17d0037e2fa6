// The batch tool's answer to every question: Oui, written down on the error stream so that a script
// sees what was asked; messages go there too.
#pragma once
#include <ostream>
#include <string>

#include "consort/prompts.h"

namespace sonavel::cli {

class StreamPrompts : public Prompts {
 public:
  explicit StreamPrompts(std::ostream& err) : err_(err) {}
  void Message(const std::string& text) override { err_ << text << '\n'; }
  Answer Question(PromptKind, const std::string& text, Buttons) override {
    err_ << text << " Oui\n";
    return Answer::Yes;
  }

 private:
  std::ostream& err_;
};

}  // namespace sonavel::cli
