#pragma once
// Layout positions and sizes are given in dialog units: a quarter of the
// dialog font's average character width across, an eighth of its height
// down. Converting through the font keeps the layout's proportions at any
// screen resolution and with any font.
#include <QFont>
#include <QRect>
#include <QSize>

namespace quort61::ui {

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& dialogFont);

  int X(int dlu) const;  // dlu * charWidth / 4, rounded
  int Y(int dlu) const;  // dlu * charHeight / 8, rounded
  QRect Rect(int x, int y, int w, int h) const { return {X(x), Y(y), X(w), Y(h)}; }
  QSize Size(int w, int h) const { return {X(w), Y(h)}; }
  // Pixels back to dialog units (mouse positions), rounded towards zero.
  int ToX(int pixels) const;
  int ToY(int pixels) const;

  int CharWidth() const { return charWidth_; }
  int CharHeight() const { return charHeight_; }

 private:
  int charWidth_;
  int charHeight_;
};

// The font every caption and dialog-unit conversion uses.
QFont DialogFont();
// A font of the tool's by family and size in points ("Arial", 10).
QFont PointFont(const char* family, int points);

}  // namespace quort61::ui
