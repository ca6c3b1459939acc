#pragma once
// A prompt with nobody to ask that keeps every box it shows. It answers like DecliningPrompt:
// "No" to every question (or "Yes" to all when made with answerYes) and cancels every choice.
#include <string>
#include <vector>

#include "core/prompt.h"

namespace scriv::test {

// What a box said.
struct Said {
  std::string caption, text;
  bool operator==(const Said&) const = default;
};

class RecordingPrompt : public DecliningPrompt {
 public:
  explicit RecordingPrompt(bool answerYes = false) : yes_(answerYes) {}

  std::vector<Said> boxes;  // questions and messages, in order

  bool askYesNo(const std::string& c, const std::string& t, PromptIcon, bool) override {
    boxes.push_back({c, t});
    return yes_;
  }
  void message(const std::string& c, const std::string& t, PromptIcon) override {
    boxes.push_back({c, t});
  }

 private:
  bool yes_;
};

}  // namespace scriv::test
