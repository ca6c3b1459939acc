#pragma once
// The one way the domain asks the user something or tells the user something.
// The desktop program implements it with message boxes and dialogs; tests script it.
#include <optional>
#include <string>
#include <vector>

namespace scriv {

enum class PromptIcon { None, Information, Warning, Error, Question };

class Prompt {
 public:
  virtual ~Prompt() = default;

  // Yes/No box. defaultNo makes "No" the default button. Returns true for "Yes".
  virtual bool askYesNo(const std::string& caption, const std::string& text,
                        PromptIcon icon = PromptIcon::Question, bool defaultNo = false) = 0;
  // OK box with the given icon.
  virtual void message(const std::string& caption, const std::string& text,
                       PromptIcon icon = PromptIcon::Information) = 0;

  // File and folder choice; nullopt when cancelled. filter uses the "desc|*.ext|desc|*.ext" form.
  virtual std::optional<std::string> chooseOpenFile(const std::string& caption,
                                                    const std::string& filter,
                                                    const std::string& initialPath) = 0;
  virtual std::optional<std::string> chooseSaveFile(const std::string& caption,
                                                    const std::string& filter,
                                                    const std::string& initialPath) = 0;
  virtual std::optional<std::string> chooseFolder(const std::string& caption,
                                                  const std::string& initialPath) = 0;
  // Input box; nullopt when cancelled.
  virtual std::optional<std::string> input(const std::string& caption, const std::string& label,
                                           const std::string& initial) = 0;
  // Colour choice as 0x00BBGGRR (the settings file's form); nullopt when cancelled.
  virtual std::optional<int> chooseColor(int initial) = 0;
  // Font choice: family and point size; nullopt when cancelled.
  struct Font {
    std::string family;
    int pointSize = 10;
  };
  virtual std::optional<Font> chooseFont(const Font& initial) = 0;
};

// A prompt with nobody to ask (the command-line tool, benchmarks, tests): every question is
// answered "No", every choice and input is cancelled, and messages go nowhere. Derive from it
// and override what should be shown or recorded.
class DecliningPrompt : public Prompt {
 public:
  bool askYesNo(const std::string&, const std::string&, PromptIcon, bool) override { return false; }
  void message(const std::string&, const std::string&, PromptIcon) override {}
  std::optional<std::string> chooseOpenFile(const std::string&, const std::string&,
                                            const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> chooseSaveFile(const std::string&, const std::string&,
                                            const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> chooseFolder(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> input(const std::string&, const std::string&,
                                   const std::string&) override {
    return std::nullopt;
  }
  std::optional<int> chooseColor(int) override { return std::nullopt; }
  std::optional<Font> chooseFont(const Font&) override { return std::nullopt; }
};

}  // namespace scriv
