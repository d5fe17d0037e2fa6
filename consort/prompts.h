// The modal messages and questions that the core puts to the user. The desktop program answers
// them with message boxes; tests and the command-line tool script them.
#pragma once
#include <deque>
#include <string>
#include <vector>

namespace sonavel {

enum class Answer { Ok, Yes, No, Cancel, Stop };
// Which buttons a question offers: "&Oui"/"&Non", with "Annuler", or with "Arrêter".
enum class Buttons { Ok, YesNo, YesNoCancel, OkStop };
// The box's kind, which gives its caption ("Avertissement", "Confirmation", or the program's name).
enum class PromptKind { Information, Warning, Confirmation };

class Prompts {
 public:
  virtual ~Prompts() = default;
  // A plain message with an "OK" button.
  virtual void Message(const std::string& text) = 0;
  virtual Answer Question(PromptKind kind, const std::string& text, Buttons buttons) = 0;
  // The same with a second, smaller text under the first: where the message is about. Without a way
  // to show it, the second text is left out.
  virtual Answer QuestionAt(PromptKind kind, const std::string& text, const std::string& informative,
                            Buttons buttons) {
    (void)informative;
    if (buttons == Buttons::Ok && kind == PromptKind::Information) {
      Message(text);
      return Answer::Ok;
    }
    return Question(kind, text, buttons);
  }
};

// Answers from a script (or a default answer) and records every prompt, in order.
class ScriptedPrompts : public Prompts {
 public:
  struct Asked {
    PromptKind Kind;
    std::string Text;
    Buttons Choices;
    std::string Informative = {};
  };

  explicit ScriptedPrompts(Answer defaultAnswer = Answer::Yes) : default_(defaultAnswer) {}

  void Script(Answer answer) { answers_.push_back(answer); }
  void Message(const std::string& text) override {
    asked_.push_back({PromptKind::Information, text, Buttons::Ok});
  }
  Answer Question(PromptKind kind, const std::string& text, Buttons buttons) override {
    return QuestionAt(kind, text, {}, buttons);
  }
  Answer QuestionAt(PromptKind kind, const std::string& text, const std::string& informative,
                    Buttons buttons) override {
    asked_.push_back({kind, text, buttons, informative});
    // A plain message has only its OK, as Message has.
    if (buttons == Buttons::Ok && kind == PromptKind::Information) return Answer::Ok;
    if (answers_.empty()) return default_;
    const Answer a = answers_.front();
    answers_.pop_front();
    return a;
  }

  const std::vector<Asked>& AskedList() const { return asked_; }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& a : asked_) texts.push_back(a.Text);
    return texts;
  }
  void Clear() { asked_.clear(); }

 private:
  Answer default_;
  std::deque<Answer> answers_;
  std::vector<Asked> asked_;
};

}  // namespace sonavel
