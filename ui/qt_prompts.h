// The core's questions and messages as modal message boxes with French captions and buttons.
#pragma once
#include <QWidget>

#include "consort/prompts.h"

namespace sonavel {

class QtPrompts : public Prompts {
 public:
  explicit QtPrompts(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  void Message(const std::string& text) override;
  Answer Question(PromptKind kind, const std::string& text, Buttons buttons) override;
  Answer QuestionAt(PromptKind kind, const std::string& text, const std::string& informative,
                    Buttons buttons) override;

 private:
  QWidget* parent_;
};

// The caption of a box of the given kind.
QString PromptCaption(PromptKind kind);

}  // namespace sonavel
