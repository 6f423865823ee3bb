// The Qt dialogs themselves: what the boxes show and what their buttons
// answer. Each box is answered from a timer once it is the modal widget.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "access/access_password.h"
#include "qt_dialogs.h"
#include "support/temp_dir.h"

namespace quort61::test {
namespace {

// Calls `answer` with the modal dialog as soon as one is open.
void WhenModal(std::function<void(QWidget*)> answer) {
  // Polls every 10 ms. The timer is armed before the blocking dialog call and fires inside the
  // dialog's own event loop. While no modal widget is up yet it re-arms itself, so the answer
  // waits however long the box takes to open.
  QTimer::singleShot(10, [answer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
      WhenModal(answer);
      return;
    }
    answer(modal);
  });
}

TEST(QtDialogs, MessageBoxes) {
  ui::QtDialogs dialogs;
  QString title, text, informative;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // Copies what the box shows into the locals so the checks can run after the blocking call
  // returns; a failed ASSERT_NE leaves only this lambda, not the test.
  auto record = [&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    informative = box->informativeText();
    icon = box->icon();
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
  };

  WhenModal([&](QWidget* modal) {
    record(modal);
    static_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
  });
  // The carriage return in the text comes back as a line feed, as the check below shows.
  dialogs.ShowError("Configuration read", "File x not found\rline two", "the reason");
  EXPECT_EQ(title, "Configuration read");
  EXPECT_EQ(text, "File x not found\nline two");
  EXPECT_EQ(informative, "the reason");
  EXPECT_EQ(icon, QMessageBox::Critical);

  WhenModal([&](QWidget* modal) {
    record(modal);
    static_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click();
  });
  // Clicking No makes AskYesNo return true, so true here stands for the No answer.
  EXPECT_TRUE(dialogs.AskYesNo("Program select", "Sure?"));
  EXPECT_EQ(icon, QMessageBox::Information);

  WhenModal([&](QWidget* modal) {
    static_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
  });
  // Likewise, clicking Ok makes AskOkCancel return false.
  EXPECT_FALSE(dialogs.AskOkCancel("Program write", "Sure?"));
}

// Enter takes the default button: No where Yes would erase the device's
// parameters, Yes elsewhere.
TEST(QtDialogs, EnterAnswersNoToRestoringTheParameters) {
  ui::QtDialogs dialogs;
  const auto pressEnter = [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); };
  WhenModal(pressEnter);
  EXPECT_TRUE(dialogs.AskYesNo("Firmware update",
                               "Do you also want to restore all operating parameters to their defaults?"));
  WhenModal(pressEnter);
  EXPECT_FALSE(dialogs.AskYesNo("Program exit", "Are you sure to exit program anyway?"));
}

TEST(QtDialogs, SecretInputHidesWhatIsTyped) {
  ui::QtDialogs dialogs;
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  WhenModal([&](QWidget* modal) {
    auto* input = qobject_cast<QInputDialog*>(modal);
    ASSERT_NE(input, nullptr);
    echo = input->textEchoMode();
    EXPECT_EQ(input->labelText(), "Enter password");
    input->setTextValue(QStringLiteral("s3cret"));
    input->accept();
  });
  // The trailing true asks for hidden input, which the echo mode read from the box shows as
  // Password.
  EXPECT_EQ(dialogs.InputBox("Enter password", "PASSWORD", "", true), "s3cret");
  EXPECT_EQ(echo, QLineEdit::Password);

  // A rejected box makes InputBox return an empty string.
  WhenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  EXPECT_EQ(dialogs.InputBox("Enter new password", "PASSWORD", "", true), "");
}

TEST(QtDialogs, SaveDialogsLeaveTheReplaceQuestionToTheirCaller) {
  TempDir dir;
  const std::string existing = dir.File("existing.cfg");
  WriteFileBytes(existing, "x");
  ui::QtDialogs dialogs;
  bool asked = false;
  bool done = false;
  // Re-arms itself every 10 ms before acting, so it answers every box that opens until done is
  // set; it captures itself by reference, which holds while the test body runs.
  std::function<void()> answer = [&] {
    if (done) return;
    QWidget* modal = QApplication::activeModalWidget();
    QTimer::singleShot(10, answer);
    // Any message box here would be a question about replacing the file, so it is counted and
    // answered Yes; the test expects none.
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      asked = true;
      box->button(QMessageBox::Yes)->click();
    } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
      files->selectFile(QString::fromStdString(existing));
      static_cast<QDialog*>(files)->accept();  // as its Save button does
    }
  };
  QTimer::singleShot(10, answer);
  std::string path;
  const FileDialogRequest request{FileDialogKind::Save, "Save current configuration to a new .CFG file",
                                  dir.Path().string(), "Configuration file (*.cfg)|*.cfg", "cfg"};
  EXPECT_TRUE(dialogs.FileDialog(request, path));
  // Stops the polling; the short wait lets the timers already queued fire and return at the done
  // check.
  done = true;
  QTest::qWait(30);
  EXPECT_FALSE(asked) << "the dialog asked before replacing";
  EXPECT_EQ(path, existing);
}

// Types `text` into the open input box and presses Enter.
void TypeAndEnter(QWidget* modal, const QString& text) {
  auto* input = qobject_cast<QInputDialog*>(modal);
  ASSERT_NE(input, nullptr);
  // The text goes into the box's line edit as real key events rather than through setTextValue,
  // and Return then accepts the box.
  auto* field = input->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  QTest::keyClicks(field, text);
  QTest::keyClick(field, Qt::Key_Return);
}

TEST(QtDialogs, ANewPasswordIsTypedTwiceAndAMismatchStoresNothing) {
  TempDir dir;
  // Points the password file into this test's temporary folder.
  setenv(access::kPasswordDirVariable, dir.File("pw").c_str(), 1);
  ui::QtDialogs dialogs;
  QStringList prompts;
  QString error;
  // Typed: the new password, then a second entry that differs.
  WhenModal([&](QWidget* first) {
    prompts << static_cast<QInputDialog*>(first)->labelText();
    TypeAndEnter(first, QStringLiteral("abc"));
    // The next answer is armed from inside the previous one, only after the box before it has been
    // answered, so it polls for the box that follows.
    WhenModal([&](QWidget* second) {
      prompts << static_cast<QInputDialog*>(second)->labelText();
      TypeAndEnter(second, QStringLiteral("abd"));
      WhenModal([&](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(message, nullptr);
        error = message->text();
        message->button(QMessageBox::Ok)->click();
      });
    });
  });
  // A mismatch makes ChangeAccessPassword return 1, and no password file is written, as checked
  // below.
  EXPECT_EQ(access::ChangeAccessPassword(dialogs, 0), 1);
  EXPECT_EQ(prompts, QStringList({"Enter new password", "Type the new password again"}));
  EXPECT_EQ(error, "The two entries of the new password differ: nothing is stored.");
  EXPECT_FALSE(std::filesystem::exists(access::PasswordFile(0)));

  WhenModal([&](QWidget* first) {
    TypeAndEnter(first, QStringLiteral("abc"));
    WhenModal([&](QWidget* second) { TypeAndEnter(second, QStringLiteral("abc")); });
  });
  // Matching entries return 0 and store the file, which is compared byte for byte with the
  // expected content.
  EXPECT_EQ(access::ChangeAccessPassword(dialogs, 0), 0);
  EXPECT_EQ(ReadFileBytes(access::PasswordFile(0)), "\xC6\xC5\xC4\r\n");
  unsetenv(access::kPasswordDirVariable);
}

TEST(QtDialogs, StatusTextGoesToTheSink) {
  ui::QtDialogs dialogs;
  QString shown = QStringLiteral("unchanged");
  // A status text set before any sink is attached must be accepted without failing.
  dialogs.SetStatusText("no window yet");
  dialogs.SetStatusSink([&](const QString& text) { shown = text; });
  dialogs.SetStatusText("Trace running...");
  EXPECT_EQ(shown, "Trace running...");
}

}  // namespace
}  // namespace quort61::test
