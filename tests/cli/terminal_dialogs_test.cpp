/*
 * Tests the terminal form of the dialogs. A Terminal fixture stands in for both the person and the
 * process: it gives TerminalDialogs its output streams, a scripted line reader and a fake
 * environment, and it records the echo flag of every read. The tests check that messages go to the
 * out stream, that warnings and errors go to the err stream, and that questions and hidden prompts
 * go to the prompt stream. Answers come from assumed yes, from typed lines or from end of input.
 * PIN prompts must take their value from the environment before asking, must ask twice for a new
 * PIN, and must never write a typed PIN to any stream.
 */
#include "terminal_dialogs.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <sstream>
#include <thread>

#include "device/program_write.h"

namespace quort61::cli {
namespace {

struct Terminal {
  // Lines the person types; each read records whether it echoed.
  std::deque<std::string> typed;
  // One entry per readLine call, in call order, so its size counts how often the person was asked.
  std::vector<bool> echoes;
  // Read through the environment callback; a name missing here yields nullopt, which the dialogs
  // treat as an unset variable.
  std::map<std::string, std::string> environment;
  // tty receives everything passed through options.prompt; out and err are the streams handed to
  // the constructor.
  std::ostringstream out, err, tty;

  // Each call builds fresh dialogs over this fixture's members, so a test can change typed or
  // environment between calls; the lambdas capture this, so the Terminal must outlive the dialogs.
  TerminalDialogs Make(bool interactive, bool yes = false) {
    TerminalOptions options;
    options.prompt = &tty;
    options.assumeYes = yes;
    options.interactive = interactive;
    options.environment = [this](const std::string& name) -> std::optional<std::string> {
      auto it = environment.find(name);
      if (it == environment.end()) return std::nullopt;
      return it->second;
    };
    // The echo flag is recorded even when typed is empty, and an empty queue returns nullopt to
    // model end of input.
    options.readLine = [this](bool echo) -> std::optional<std::string> {
      echoes.push_back(echo);
      if (typed.empty()) return std::nullopt;
      std::string line = typed.front();
      typed.pop_front();
      return line;
    };
    return TerminalDialogs(out, err, options);
  }
};

TEST(TerminalDialogs, MessagesGoToStdoutWarningsAndErrorsToStderrWithLineBreaks) {
  Terminal t;
  auto dialogs = t.Make(false);
  // Each "\r" becomes a line break, so "\r\r" gives an empty line, and "\r\n" in the warning
  // becomes one newline; the error's third argument is printed in parentheses on its own line.
  dialogs.ShowMessage("Program read", "Found program 2.\r\rAll values.");
  dialogs.ShowWarning("Caption", "one\r\ntwo");
  dialogs.ShowError("Communication error", "COM4 port not available", "/dev/ttyS3: No such file");
  EXPECT_EQ(t.out.str(), "Program read\nFound program 2.\n\nAll values.\n");
  EXPECT_EQ(t.err.str(),
            "Caption\none\ntwo\nCommunication error\nCOM4 port not available\n"
            "(/dev/ttyS3: No such file)\n");
}

TEST(TerminalDialogs, QuestionsAreAnsweredByYesByThePersonOrCancelled) {
  Terminal t;
  // For both questions false means OK or Yes and true means Cancel or No: assumeYes accepts, while
  // no terminal and no assumeYes cancels without reading a line.
  EXPECT_FALSE(t.Make(false, /*yes=*/true).AskOkCancel("C", "Sure?"));
  EXPECT_FALSE(t.Make(false, true).AskYesNo("C", "Sure?"));
  EXPECT_TRUE(t.Make(false).AskOkCancel("C", "Sure?"));
  EXPECT_TRUE(t.Make(false).AskYesNo("C", "Sure?"));
  EXPECT_TRUE(t.echoes.empty()) << "nobody is asked without a terminal";

  // "maybe" matches no answer, so the question is put again and "OK" accepts it.
  t.typed = {"maybe", "OK"};
  EXPECT_FALSE(t.Make(true).AskOkCancel("C", "Sure?"));
  t.typed = {"cancel"};
  EXPECT_TRUE(t.Make(true).AskOkCancel("C", "Sure?"));
  t.typed = {"y"};
  EXPECT_FALSE(t.Make(true).AskYesNo("C", "Sure?"));
  // End of input counts as No.
  t.typed = {};  // end of input
  EXPECT_TRUE(t.Make(true).AskYesNo("C", "Sure?"));
}

TEST(TerminalDialogs, PinPromptsComeFromTheEnvironmentOrTheTerminalWithoutEcho) {
  Terminal t;
  // Each variable answers only its own prompt: kPinVariable for kPinRequestPrompt and
  // kNewPinVariable for kNewPinPrompt; any other hidden prompt gets an empty string.
  t.environment = {{kPinVariable, "1234"}, {kNewPinVariable, "77"}};
  auto scripted = t.Make(false);
  EXPECT_EQ(scripted.InputBox(device::kPinRequestPrompt, "PIN request", "", true), "1234");
  EXPECT_EQ(scripted.InputBox(device::kNewPinPrompt, "PIN setting", "", true), "77");
  EXPECT_EQ(scripted.InputBox("Other secret", "Password", "", true), "")
      << "the variables answer only their own prompts";

  t.environment.clear();
  // Without a terminal and without the variable, the result is empty and a note naming the
  // variable goes to err.
  EXPECT_EQ(t.Make(false).InputBox(device::kPinRequestPrompt, "PIN request", "", true), "");
  EXPECT_NE(t.err.str().find("QUORT61_PIN not set"), std::string::npos);

  t.typed = {"4321"};
  EXPECT_EQ(t.Make(true).InputBox(device::kPinRequestPrompt, "PIN request", "", true), "4321");
  ASSERT_EQ(t.echoes.size(), 1u);
  EXPECT_FALSE(t.echoes[0]);
  // Neither the typed PIN nor the PIN taken earlier from the environment may appear in any stream.
  EXPECT_EQ((t.out.str() + t.err.str() + t.tty.str()).find("4321"), std::string::npos);
  EXPECT_EQ((t.out.str() + t.err.str() + t.tty.str()).find("1234"), std::string::npos);
}

TEST(TerminalDialogs, ANewPinTypedOnTheTerminalIsAskedTwice) {
  Terminal t;
  // Both entries must match; between them the retype prompt is written to tty, followed by ": ".
  t.typed = {"4321", "4321"};
  EXPECT_EQ(t.Make(true).InputBox(device::kNewPinPrompt, "PIN setting", "", true), "4321");
  EXPECT_EQ(t.echoes, (std::vector<bool>{false, false}));
  EXPECT_NE(t.tty.str().find(std::string(kRetypePinPrompt) + ": "), std::string::npos);

  t.typed = {"4321", "4312"};
  EXPECT_EQ(t.Make(true).InputBox(device::kNewPinPrompt, "PIN setting", "", true), "");
  EXPECT_NE(t.err.str().find("PIN setting\nThe two entries of the new PIN differ"),
            std::string::npos);
  t.typed = {"4321"};  // end of input at the second entry
  EXPECT_EQ(t.Make(true).InputBox(device::kNewPinPrompt, "PIN setting", "", true), "");
  // An empty first entry returns an empty string after one read, without asking for the second
  // entry.
  t.typed = {""};  // an empty first entry cancels at once
  t.echoes.clear();
  EXPECT_EQ(t.Make(true).InputBox(device::kNewPinPrompt, "PIN setting", "", true), "");
  EXPECT_EQ(t.echoes.size(), 1u);

  // With the variable set, even an interactive terminal is not read.
  t.environment = {{kNewPinVariable, "77"}};
  t.echoes.clear();
  EXPECT_EQ(t.Make(true).InputBox(device::kNewPinPrompt, "PIN setting", "", true), "77");
  EXPECT_TRUE(t.echoes.empty()) << "the variable is taken once, without asking";
  EXPECT_EQ((t.out.str() + t.err.str() + t.tty.str()).find("4321"), std::string::npos);
}

TEST(TerminalDialogs, QuestionsAcceptTheWordsOfBothButtonPairs) {
  struct Case {
    const char* typed;
    std::optional<bool> answer;
  };
  const Case cases[] = {
      {"y", true},      {"YES", true},  {" ok ", true}, {"o", true},   {"n", false},
      {"No", false},    {"c", false},   {"CANCEL", false}, {"", std::nullopt},
      {"yeah", std::nullopt}, {"nope", std::nullopt}, {"okay", std::nullopt},
  };
  // Answers are matched without case and without surrounding spaces, as whole words or first
  // letters of either button pair; empty text and other words such as "okay" give nullopt, so the
  // question is put again.
  for (const auto& c : cases) EXPECT_EQ(QuestionAnswer(c.typed), c.answer) << c.typed;

  Terminal t;
  t.typed = {"okay", "no"};
  EXPECT_TRUE(t.Make(true).AskOkCancel("Program write", "Sure?"));
  // The caption and the text each take one line, and the button hint is written again before every
  // read; the fake reader writes nothing to tty, so the hints follow each other.
  EXPECT_EQ(t.tty.str(), "Program write\nSure?\n[OK/Cancel] [OK/Cancel] ");
  EXPECT_EQ(t.err.str(), "") << "a question put to the person goes to the terminal";
}

TEST(TerminalDialogs, ALiveLineGivesWayWholeToOutputFromAnotherThread) {
  Terminal t;
  auto dialogs = t.Make(false);
  dialogs.ShowLiveLine("12 samples");
  // The live line is written as "\r", the text and "\x1b[K" (erase to end of line); output from
  // another thread first ends it with a newline, so the error starts on its own line.
  std::thread sampler([&] { dialogs.ShowError("Communication error", "Time out"); });
  sampler.join();
  dialogs.ShowLiveLine("13 samples");
  dialogs.EndLiveLine();
  // A second EndLiveLine adds nothing once no live line is shown.
  dialogs.EndLiveLine();
  EXPECT_EQ(t.err.str(),
            "\r12 samples\x1b[K\nCommunication error\nTime out\n\r13 samples\x1b[K\n");
}

}  // namespace
}  // namespace quort61::cli
