/*
 * Gathers one command's messages, warnings, answered questions and first error into an ordered
 * JSON document, running each text through TerminalText. In JSON mode, stream text from Text() is
 * kept off standard output, and Finish prints the document once instead. Entries are recorded in
 * either mode, but only JSON mode prints them.
 */
#include "command_output.h"

#include <iostream>

#include "terminal_dialogs.h"

namespace quort61::cli {

CommandOutput::CommandOutput(bool json) : json_(json) {
  // All four keys are created up front, so the printed document has them in this order even when
  // empty; "command" stays null until SetCommand runs.
  document_ = nlohmann::ordered_json::object();
  document_["command"] = nullptr;
  document_["messages"] = nlohmann::ordered_json::array();
  document_["warnings"] = nlohmann::ordered_json::array();
  document_["questions"] = nlohmann::ordered_json::array();
}

void CommandOutput::SetCommand(const std::string& name) {
  command_ = name;
  document_["command"] = name;
}

// Sending stream text to dropped_ keeps the JSON document the only thing written to standard
// output.
std::ostream& CommandOutput::Text() { return json_ ? dropped_ : std::cout; }

void CommandOutput::Message(const std::string& caption, const std::string& text) {
  document_["messages"].push_back({{"caption", caption}, {"text", TerminalText(text)}});
}

void CommandOutput::Warning(const std::string& caption, const std::string& text) {
  document_["warnings"].push_back({{"caption", caption}, {"text", TerminalText(text)}});
}

void CommandOutput::Question(const std::string& caption, const std::string& text,
                             const std::string& answer) {
  document_["questions"].push_back(
      {{"caption", caption}, {"text", TerminalText(text)}, {"answer", answer}});
}

void CommandOutput::Error(const std::string& caption, const std::string& text,
                          const std::string& detail) {
  // The first error is the cause; what follows is its consequence.
  if (document_.contains("error")) return;
  document_["error"] = {
      {"caption", caption}, {"text", TerminalText(text)}, {"detail", TerminalText(detail)}};
}

void CommandOutput::Refuse(const std::string& text) {
  // Written to stderr in both modes, so a refusal is visible even when the document is not
  // printed.
  std::cerr << text << '\n' << std::flush;
  // The caption uses the name from SetCommand, so calling Refuse before SetCommand gives "quort61
  // " followed by nothing.
  Error("quort61 " + command_, text, "");
}

void CommandOutput::Finish() {
  // finished_ makes a second call print nothing.
  if (!json_ || finished_) return;
  finished_ = true;
  // Bytes that are not UTF-8 (a path, a file's text) are replaced rather
  // than ending the run without its document.
  std::cout << document_.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n'
            << std::flush;
}

}  // namespace quort61::cli
