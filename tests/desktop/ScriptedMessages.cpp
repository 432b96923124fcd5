/*
 * Each call appends an Event of its kind to events, in call order. Confirm and InputQuery also
 * take the front of answers or inputs. An empty queue, or a queued nullopt, gives the dismissed
 * answer or a cancelled prompt. Texts filters the events by kind, and Dump joins all of them.
 */
#include "tests/desktop/ScriptedMessages.h"

void ScriptedMessages::ShowMessage(const std::string& text) { events.push_back({"message", text}); }

void ScriptedMessages::ShowError(const std::string& text) { events.push_back({"error", text}); }

Answer ScriptedMessages::Confirm(const std::string& text) {
  events.push_back({"confirm", text});
  if (answers.empty()) return kDismissedAnswer;
  std::optional<Answer> a = answers.front();
  answers.pop_front();
  return a.value_or(kDismissedAnswer);
}

bool ScriptedMessages::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  events.push_back({"input", caption + "|" + prompt});
  if (inputs.empty()) return false;
  std::optional<std::string> next = inputs.front();
  inputs.pop_front();
  // A queued nullopt cancels just as an empty queue does, but it still uses up its place, so the
  // next input goes to the following prompt. On a cancel, value is left unchanged.
  if (!next) return false;
  value = *next;
  return true;
}

void ScriptedMessages::Beep() { events.push_back({"beep", ""}); }

bool ScriptedMessages::OpenLink(const std::string& link) {
  events.push_back({"link", link});
  return linksOpen;
}

std::vector<std::string> ScriptedMessages::Texts(const std::string& kind) const {
  std::vector<std::string> out;
  for (const Event& e : events) {
    if (e.kind == kind) out.push_back(e.text);
  }
  return out;
}

std::string ScriptedMessages::Dump() const {
  std::string out;
  for (const Event& e : events) out += e.kind + ": " + e.text + "\n";
  return out;
}
