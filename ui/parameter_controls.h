#pragma once
// The kit the pages are built from. Every editable parameter is a pair: the
// input control (id n) and its caption (id n + 1). Controls are found again
// by their object name "c<id>".
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

#include "dialog_units.h"

namespace quort61::ui {

// Builds controls on one page widget, placing them in dialog units.
class ControlKit {
 public:
  // Gives the page the dialog font, which the controls made on it inherit.
  ControlKit(QWidget* page, const DialogUnits& units) : page_(page), units_(units) {
    page_->setFont(DialogFont());
  }

  // Right-aligned edit (Courier New 10 pt, light blue) at (x, y + 10), w
  // wide, with the stored text; caption at (x, y), 1.2 w wide.
  QLineEdit* AddNumberField(int id, const QString& caption, const QString& text, int x, int y,
                            int w);
  // Drop-down list that holds only its entries, at (x, y + 10); `selected`
  // outside the list selects nothing. `listHeight` limits the open list.
  // The wheel changes the entry only while the list has the focus.
  QComboBox* AddChoiceField(int id, const QString& caption, const QStringList& options,
                            int selected, int x, int y, int w, int listHeight);
  // Check box with its caption as its text.
  QCheckBox* AddFlagField(int id, const QString& caption, bool ticked, int x, int y, int w);
  // Title label (Arial 10 pt, id n + 1) at (x, y), read-only text box (Arial
  // 8 pt, id n) at (x, y + 10), w x h. Returns the title label.
  QLabel* AddDescriptionBox(int id, const QString& title, const QString& text, int x, int y,
                            int w, int h);
  QGroupBox* AddFrame(int id, const QString& caption, int x, int y, int w, int h);
  // Sunken picture showing program `program`'s diagram.
  QWidget* AddDiagram(int id, int program, int x, int y, int w, int h);
  QPushButton* AddButton(int id, const QString& caption, int x, int y, int w);

  const DialogUnits& Units() const { return units_; }

 private:
  QLabel* AddCaption(int id, const QString& caption, int x, int y, int w);

  QWidget* page_;
  const DialogUnits& units_;
};

// The step buttons of a number field: the next step up to `maxText` /
// down to `minText` replaces the field's text, and the field then stores it
// as if it had been typed.
void StepUp(QLineEdit* field, const std::string& maxText);
void StepDown(QLineEdit* field, const std::string& minText);

// Text and background colours of a control (0x00BBGGRR; -1 keeps the
// default).
void SetControlColour(QWidget* control, int64_t text, int64_t background);

QString ControlName(int id);

}  // namespace quort61::ui
