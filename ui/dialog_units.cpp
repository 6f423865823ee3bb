/*
 * Converts between dialog units and pixels through one font's average character width and line
 * height, and builds the tool's point-size fonts. DialogUnits measures the font once in its
 * constructor; every later conversion uses those two numbers.
 */
#include "dialog_units.h"

#include <QFontMetrics>

namespace quort61::ui {

namespace {

// Computes value * numerator / denominator in 64 bits and rounds halves away from zero, e.g. (7,
// 6, 4) gives 42 / 4 = 10.5, which rounds to 11, and (-7, 6, 4) gives -11.
int MulDivRounded(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}

}  // namespace

DialogUnits::DialogUnits(const QFont& dialogFont) {
  const QFontMetrics metrics(dialogFont);
  // The average over both alphabets, rounded, as dialog layouts measure it.
  const int alphabet = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // alphabet spans 52 letters, so alphabet / 26 is twice the average width. Adding 1 and halving
  // rounds it, e.g. 325 / 26 = 12 gives (12 + 1) / 2 = 6. The floor of 1 keeps ToX from dividing
  // by zero.
  charWidth_ = qMax(1, (alphabet / 26 + 1) / 2);
  charHeight_ = qMax(1, metrics.height());
}

int DialogUnits::X(int dlu) const { return MulDivRounded(dlu, charWidth_, 4); }
int DialogUnits::Y(int dlu) const { return MulDivRounded(dlu, charHeight_, 8); }
// Integer division truncates, so 13 pixels at a width of 6 gives 52 / 6 = 8 units.
int DialogUnits::ToX(int pixels) const { return pixels * 4 / charWidth_; }
int DialogUnits::ToY(int pixels) const { return pixels * 8 / charHeight_; }

QFont PointFont(const char* family, int points) {
  QFont font(QString::fromLatin1(family));
  font.setPointSize(points);
  font.setWeight(QFont::Normal);
  font.setStyleHint(QString::fromLatin1(family).startsWith(QLatin1String("Courier"))
                        ? QFont::TypeWriter
                        : QFont::SansSerif);
  return font;
}

QFont DialogFont() { return PointFont("Arial", 8); }

}  // namespace quort61::ui
