#pragma once
// What a command prints on stdout: lines for a person, or with --json the
// members of one JSON document, written once when the run ends:
//
//   {"command": "compare", "messages": [{"caption": …, "text": …}],
//    "warnings": [], "questions": [{"caption": …, "text": …, "answer": "OK"}],
//    "result": "EQUAL", "text": …}
//
// Boxes of the dialogs are "messages", "warnings" and "questions" (with the
// answer given); the first error is "error": {"caption", "text", "detail"}. Warnings and errors still go to
// stderr as well, for the person who runs the script.
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

namespace quort61::cli {

class CommandOutput {
 public:
  explicit CommandOutput(bool json);
  CommandOutput(const CommandOutput&) = delete;
  CommandOutput& operator=(const CommandOutput&) = delete;

  bool Json() const { return json_; }
  void SetCommand(const std::string& name);
  // stdout for a person; with --json a stream that drops what it is given.
  std::ostream& Text();
  // The document's members a command adds (with --json).
  nlohmann::ordered_json& Document() { return document_; }

  // A box the dialogs showed (CR line breaks as newlines).
  void Message(const std::string& caption, const std::string& text);
  void Warning(const std::string& caption, const std::string& text);
  void Question(const std::string& caption, const std::string& text, const std::string& answer);
  void Error(const std::string& caption, const std::string& text, const std::string& detail);
  // A refusal the command states itself: its line on stderr, and with
  // --json the error member, captioned with the command.
  void Refuse(const std::string& text);

  // Writes the document on stdout (with --json), once; later calls do
  // nothing. Called when the run ends, on every way out.
  void Finish();
  // No document for this run (--help asked for text).
  void Discard() { finished_ = true; }

 private:
  bool json_;
  bool finished_ = false;
  std::string command_;
  nlohmann::ordered_json document_;
  std::ostream dropped_{nullptr};
};

}  // namespace quort61::cli
