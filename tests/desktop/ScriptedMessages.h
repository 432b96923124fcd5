// The message interface for tests: records every box, question, prompt,
// beep and link in order and gives the answers a test queued.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "desktop/Messages.h"

/// A question dismissed without a button.
inline constexpr std::nullopt_t kDismissed = std::nullopt;

class ScriptedMessages : public Messages {
 public:
  /// One recorded call: kind is "message", "error", "confirm", "input",
  /// "beep" or "link"; text is what it showed (the prompt, the link).
  struct Event {
    std::string kind;
    std::string text;
  };

  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  Answer Confirm(const std::string& text) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  void Beep() override;
  bool OpenLink(const std::string& link) override;

  /// The answers of the next questions and prompts, in order: a button, or
  /// kDismissed for a box closed with Esc or its close box, which answers as
  /// the program's box does. Without one a question is dismissed and a
  /// prompt is cancelled.
  std::deque<std::optional<Answer>> answers;
  std::deque<std::optional<std::string>> inputs;
  /// What OpenLink answers.
  bool linksOpen = true;

  std::vector<Event> events;
  /// The texts of the events of one kind, in order.
  std::vector<std::string> Texts(const std::string& kind) const;
  /// Every event as "kind: text", for failure messages.
  std::string Dump() const;
};
