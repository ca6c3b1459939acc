/*
 * Tests queue answers before running the code under test, and a question that can be scripted
 * records a Box and then pulls the next answer through take(). One queue serves all kinds of
 * question, so answers have to be queued in the order the questions will come. Messages are
 * recorded but take nothing from the queue. Afterwards the test reads the recorded boxes and can
 * check that no answer is left over.
 */
#pragma once
// A Prompt for tests: records every box and answers from a queue. A question that was not
// scripted fails the running test and throws, so the code under test cannot go on silently.
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "core/prompt.h"
#include "tests/support/recording_prompt.h"

namespace scriv::test {

class ScriptedPrompt : public DecliningPrompt {
 public:
  enum class Kind { YesNo, Message, OpenFile, SaveFile, Folder, Input, Color, Font };
  struct Box {
    Kind kind;
    std::string caption;
    std::string text;
    PromptIcon icon = PromptIcon::None;
    bool defaultNo = false;
  };
  // A type of its own, so a test can tell this exception from other runtime errors; the inherited
  // constructors take the message.
  struct Unscripted : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  // Answers, taken in order by the questions that need one.
  void answerYes() { answers_.emplace_back(true); }
  void answerNo() { answers_.emplace_back(false); }
  // Serves input() as well as the file and folder choices, since they all take an optional string;
  // nullopt plays a cancelled dialog.
  void answerPath(std::optional<std::string> path) { answers_.emplace_back(std::move(path)); }
  void answerColor(std::optional<int> c) { answers_.emplace_back(c); }

  const std::vector<Box>& boxes() const { return boxes_; }
  // The Yes/No questions, and the messages, in order.
  std::vector<Said> questions() const { return said(Kind::YesNo); }
  std::vector<Said> messages() const { return said(Kind::Message); }
  std::size_t pendingAnswers() const { return answers_.size(); }
  void clear() {
    boxes_.clear();
    answers_.clear();
  }

  bool askYesNo(const std::string& caption, const std::string& text, PromptIcon icon,
                bool defaultNo) override {
    // Recorded before the answer is taken, so the box is in the list even when take() throws.
    boxes_.push_back({Kind::YesNo, caption, text, icon, defaultNo});
    return take<bool>(caption);
  }
  void message(const std::string& caption, const std::string& text, PromptIcon icon) override {
    boxes_.push_back({Kind::Message, caption, text, icon, false});
  }
  std::optional<std::string> chooseOpenFile(const std::string& caption, const std::string&,
                                            const std::string&) override {
    boxes_.push_back({Kind::OpenFile, caption, {}, PromptIcon::None, false});
    return take<std::optional<std::string>>(caption);
  }
  std::optional<std::string> chooseSaveFile(const std::string& caption, const std::string&,
                                            const std::string&) override {
    boxes_.push_back({Kind::SaveFile, caption, {}, PromptIcon::None, false});
    return take<std::optional<std::string>>(caption);
  }
  std::optional<std::string> chooseFolder(const std::string& caption, const std::string&) override {
    boxes_.push_back({Kind::Folder, caption, {}, PromptIcon::None, false});
    return take<std::optional<std::string>>(caption);
  }
  std::optional<std::string> input(const std::string& caption, const std::string& label,
                                   const std::string&) override {
    boxes_.push_back({Kind::Input, caption, label, PromptIcon::None, false});
    return take<std::optional<std::string>>(caption);
  }
  std::optional<int> chooseColor(int) override {
    boxes_.push_back({Kind::Color, {}, {}, PromptIcon::None, false});
    return take<std::optional<int>>("color");
  }
  std::optional<Font> chooseFont(const Font&) override {
    boxes_.push_back({Kind::Font, {}, {}, PromptIcon::None, false});
    // Answer has no font alternative, so this question cannot be scripted and always fails.
    throw fail("font");
  }

 private:
  using Answer = std::variant<bool, std::optional<std::string>, std::optional<int>>;

  // Marks the test as failed and hands the exception back instead of throwing it, so the throw
  // stands visibly at the caller.
  Unscripted fail(const std::string& what) {
    ADD_FAILURE() << "unscripted prompt: " << what;
    return Unscripted("unscripted prompt: " + what);
  }
  std::vector<Said> said(Kind kind) const {
    std::vector<Said> out;
    for (const auto& b : boxes_) {
      if (b.kind == kind) out.push_back({b.caption, b.text});
    }
    return out;
  }
  template <class T>
  T take(const std::string& what) {
    // A wrong type counts as unscripted too, and the answer stays queued: after answerYes(),
    // chooseFolder() finds a bool where it needs an optional string, throws, and pendingAnswers()
    // is still 1.
    if (answers_.empty() || !std::holds_alternative<T>(answers_.front())) throw fail(what);
    T v = std::get<T>(answers_.front());
    answers_.pop_front();
    return v;
  }

  std::vector<Box> boxes_;
  std::deque<Answer> answers_;
};

}  // namespace scriv::test
