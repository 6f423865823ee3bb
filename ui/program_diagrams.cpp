/*
 * Draws the four program diagrams as vector shapes and text in a 640 x 450 picture space.
 * DrawProgramDiagram picks one drawing function by program number, paints the white background and
 * hands it a Sketch. Sketch wraps the painter and sets brush and pen afresh for each shape. The
 * shared pieces (conveyor, hazardous area, load, sensors, light curtain, arrows) sit at fixed
 * coordinates, so the programs line up with one another around the curtain at x = 360. Painter
 * state is saved and restored around the whole diagram and around each text.
 */
#include "program_diagrams.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPolygonF>

#include "dialog_units.h"

namespace quort61::ui {

namespace {

// Colours, 0xRRGGBB.
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kInk = 0x1f2d3d;
constexpr uint32_t kSlate = 0x5b6470;
constexpr uint32_t kConveyor = 0xe4e7eb;
constexpr uint32_t kRoller = 0xc9ced5;
constexpr uint32_t kHazardFill = 0xfbe3df;
constexpr uint32_t kHazardInk = 0xa33b2f;
constexpr uint32_t kCrate = 0xd7b27a;
constexpr uint32_t kCrateEdge = 0x8a6a3b;
constexpr uint32_t kCrateInk = 0x6b5330;
constexpr uint32_t kBeam = 0x3b6fb6;
constexpr uint32_t kSensorEdge = 0x1f4f8f;
constexpr uint32_t kFoot = 0x9aa4b1;
constexpr uint32_t kCurtain = 0xf2c200;
constexpr uint32_t kCurtainEdge = 0x8a6d00;
constexpr uint32_t kCurtainRay = 0xe53935;
constexpr uint32_t kArrow = 0x2b4a7a;
constexpr uint32_t kWhite = 0xffffff;

enum class Anchor { Start, Middle };

// Dash and gap lengths in picture units; an `on` of zero means a solid line.
struct Dash {
  qreal on = 0, off = 0;
};
constexpr Dash kSolid{};
constexpr Dash kSensorDash{6, 5};
constexpr Dash kRayDash{5, 4};

// The few shapes the diagrams are made of, with butt line ends and mitred
// corners.
class Sketch {
 public:
  // emPixels_ converts the font's point size to device pixels: a 9 pt font at 96 dpi gives 9 * 96
  // / 72 = 12.
  explicit Sketch(QPainter& painter)
      : p_(painter),
        regular_(DialogFont()),
        bold_(DialogFont()),
        emPixels_(regular_.pointSizeF() * painter.device()->logicalDpiY() / 72.0) {
    bold_.setBold(true);
  }

  // A radius above zero rounds every corner by the same amount on both axes; zero or less draws
  // square corners.
  void Rect(qreal x, qreal y, qreal w, qreal h, qreal radius, uint32_t fill, uint32_t stroke,
            qreal width = 1, Dash dash = kSolid) {
    Use(fill, stroke, width, dash);
    if (radius > 0) p_.drawRoundedRect(QRectF(x, y, w, h), radius, radius);
    else p_.drawRect(QRectF(x, y, w, h));
  }
  void Line(qreal x1, qreal y1, qreal x2, qreal y2, uint32_t stroke, qreal width,
            Dash dash = kSolid) {
    // A line never fills, so kNone is passed for the brush.
    Use(kNone, stroke, width, dash);
    p_.drawLine(QPointF(x1, y1), QPointF(x2, y2));
  }
  void Circle(qreal cx, qreal cy, qreal r, uint32_t fill, uint32_t stroke, qreal width) {
    Use(fill, stroke, width, kSolid);
    p_.drawEllipse(QPointF(cx, cy), r, r);
  }
  void Triangle(QPointF a, QPointF b, QPointF c, uint32_t fill) {
    // The triangle has no outline, so the width given is never used.
    Use(fill, kNone, 0, kSolid);
    p_.drawPolygon(QPolygonF{a, b, c});
  }
  // `y` is the base line; a middle anchor centres the text on `x`. Every
  // size is the dialog font (or its bold face) scaled: a font of its own
  // would cost more to load than all of the diagram's drawing.
  void Text(qreal x, qreal y, int pixels, bool bold, uint32_t colour, Anchor anchor,
            const char* text) {
    const QFont& font = bold ? bold_ : regular_;
    // For example, 20 requested pixels with emPixels_ = 12 give a scale of about 1.67.
    const qreal scale = pixels / emPixels_;
    const QString string = QString::fromUtf8(text);
    // Measured on the painter's device, with the font the text is drawn in.
    if (anchor == Anchor::Middle)
      x -= QFontMetricsF(font, p_.device()).horizontalAdvance(string) * scale / 2;
    p_.save();
    // Translating before scaling keeps the base line at (x, y) while only the glyphs grow or
    // shrink; save and restore keep both out of later shapes.
    p_.translate(x, y);
    p_.scale(scale, scale);
    p_.setFont(font);
    p_.setPen(QColor::fromRgb(colour));
    p_.drawText(QPointF(0, 0), string);
    p_.restore();
  }

 private:
  void Use(uint32_t fill, uint32_t stroke, qreal width, Dash dash) {
    p_.setBrush(fill == kNone ? QBrush(Qt::NoBrush) : QBrush(QColor::fromRgb(fill)));
    if (stroke == kNone) {
      p_.setPen(Qt::NoPen);
      return;
    }
    QPen pen(QColor::fromRgb(stroke), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    // A pen's dashes count in line widths.
    if (dash.on > 0) pen.setDashPattern({dash.on / width, dash.off / width});
    p_.setPen(pen);
  }

  QPainter& p_;
  QFont regular_;
  QFont bold_;
  qreal emPixels_;  // the dialog font's size on the painter's device
};

// The title sits at the top left, and the caption below sits near the bottom of the 450-unit
// height.
void Title(Sketch& s, const char* text) { s.Text(20, 34, 20, true, kInk, Anchor::Start, text); }
void Caption(Sketch& s, const char* text) { s.Text(20, 430, 13, false, kSlate, Anchor::Start, text); }

void Conveyor(Sketch& s) {
  s.Rect(20, 170, 600, 120, 0, kConveyor, kSlate, 2);
  // Twenty roller lines, every 30 units from 35 to 605. They run from 172 to 288, so they stay
  // inside the conveyor's 2-wide border.
  for (int x = 35; x <= 605; x += 30) s.Line(x, 172, x, 288, kRoller, 6);
  s.Text(26, 306, 13, false, kSlate, Anchor::Start, "conveyor");
}

void HazardousArea(Sketch& s) {
  // Covers the conveyor's right end, just inside its border, without an outline.
  s.Rect(430, 176, 180, 108, 0, kHazardFill, kNone);
  s.Text(520, 234, 13, false, kHazardInk, Anchor::Middle, "hazardous");
  s.Text(520, 250, 13, false, kHazardInk, Anchor::Middle, "area");
}

// A crate on the conveyor, `x` its left side.
void Load(Sketch& s, qreal x) {
  // The crate is 100 x 76 with both diagonals, and its label is centred above it.
  s.Rect(x, 192, 100, 76, 3, kCrate, kCrateEdge, 2);
  s.Line(x, 192, x + 100, 268, kCrateEdge, 1.5);
  s.Line(x + 100, 192, x, 268, kCrateEdge, 1.5);
  s.Text(x + 50, 186, 13, false, kCrateInk, Anchor::Middle, "load");
}

void SensorFoot(Sketch& s, qreal x) { s.Rect(x - 10, 298, 20, 8, 0, kFoot, kSlate); }

// A muting sensor with its beam straight across the conveyor at `x`.
void Sensor(Sketch& s, qreal x, const char* name) {
  // The beam runs from 160 to 300, past both edges of the conveyor (170 to 290), and ends at the
  // foot.
  s.Line(x, 160, x, 300, kBeam, 2);
  s.Rect(x - 12, 146, 24, 16, 2, kBeam, kSensorEdge, 2);
  SensorFoot(s, x);
  s.Text(x, 140, 15, true, kSensorEdge, Anchor::Middle, name);
}

void OptionalSensor(Sketch& s, qreal x) {
  // A dashed beam and a white head mark the sensor as optional; otherwise it matches Sensor.
  s.Line(x, 160, x, 300, kBeam, 2, kSensorDash);
  s.Rect(x - 12, 146, 24, 16, 2, kWhite, kSensorEdge, 2, kSensorDash);
  SensorFoot(s, x);
  s.Text(x, 140, 15, true, kSensorEdge, Anchor::Middle, "C1");
  s.Text(x, 124, 12, false, kSlate, Anchor::Middle, "(optional)");
}

// The light curtain at x = 360: its two bars and three rays.
void Espe(Sketch& s, qreal topBar, qreal bottomBar, qreal labelY) {
  // Both bars are 16 wide from 352, so they are centred on x = 360, one above the conveyor and one
  // below.
  s.Rect(352, topBar, 16, 48, 3, kCurtain, kCurtainEdge, 2);
  s.Rect(352, bottomBar, 16, 48, 3, kCurtain, kCurtainEdge, 2);
  for (qreal x : {356, 360, 364}) s.Line(x, 172, x, 288, kCurtainRay, 1.5, kRayDash);
  s.Text(360, labelY, 15, true, kInk, Anchor::Middle, "ESPE");
}

// An arrow from `from` to the tip at `to` along y.
void ArrowRight(Sketch& s, qreal from, qreal to, qreal y) {
  // The shaft stops 12 short of the tip, which is 2 units inside the 14-deep head, so its flat end
  // never shows past the point.
  s.Line(from, y, to - 12, y, kArrow, 3);
  s.Triangle({to, y}, {to - 14, y - 7}, {to - 14, y + 7}, kArrow);
}

void TravelArrow(Sketch& s) {
  // The shaft spans 170 to 420, and its label is centred at 295, the middle of that span.
  ArrowRight(s, 170, 420, 360);
  s.Text(295, 384, 14, false, kArrow, Anchor::Middle, "direction of travel");
}

void Program1(Sketch& s) {
  Title(s, "Program 1 - Muting 2 crossed");
  Conveyor(s);
  HazardousArea(s);
  Load(s, 40);
  OptionalSensor(s, 190);
  // The two beams cross at the curtain: each sensor's foot stands under the other's head.
  s.Line(300, 160, 420, 300, kBeam, 2);
  s.Rect(288, 146, 24, 16, 2, kBeam, kSensorEdge, 2);
  SensorFoot(s, 420);
  s.Text(300, 140, 15, true, kSensorEdge, Anchor::Middle, "A1");
  s.Line(420, 160, 300, 300, kBeam, 2);
  s.Rect(408, 146, 24, 16, 2, kBeam, kSensorEdge, 2);
  SensorFoot(s, 300);
  s.Text(420, 140, 15, true, kSensorEdge, Anchor::Middle, "A2");
  // The top bar spans 124 to 172 and the bottom bar 288 to 336; the label sits above the top bar.
  Espe(s, 124, 288, 112);
  TravelArrow(s);
  Caption(s, "A1, A2: muting sensors with crossed beams meeting at the ESPE; C1: optional sensor");
}

void Program2(Sketch& s) {
  Title(s, "Program 2 - Muting 2 parallel");
  Conveyor(s);
  HazardousArea(s);
  Load(s, 40);
  OptionalSensor(s, 190);
  Sensor(s, 260, "A1");
  Sensor(s, 310, "A2");
  Espe(s, 124, 288, 118);
  TravelArrow(s);
  Caption(s, "A1, A2: one pair of parallel muting sensors before the ESPE; C1: optional sensor");
}

void Program3(Sketch& s) {
  Title(s, "Program 3 - Muting 2+2 parallel");
  Conveyor(s);
  // With no hazardous area drawn, the load and the A side move left to leave room for the B pair
  // right of the curtain.
  Load(s, 30);
  OptionalSensor(s, 165);
  Sensor(s, 230, "A1");
  Sensor(s, 280, "A2");
  Espe(s, 124, 288, 118);
  // B2 is nearer the curtain than B1, mirroring A1 and A2 on the other side.
  Sensor(s, 440, "B2");
  Sensor(s, 490, "B1");
  s.Text(580, 140, 13, false, kSlate, Anchor::Middle, "B side");
  // Both ways.
  s.Line(212, 360, 508, 360, kArrow, 3);
  s.Triangle({520, 360}, {506, 353}, {506, 367}, kArrow);
  s.Triangle({200, 360}, {214, 353}, {214, 367}, kArrow);
  s.Text(360, 384, 14, false, kArrow, Anchor::Middle, "A --> B or B --> A (Direction)");
  Caption(s, "A1, A2 and B1, B2: two pairs of parallel muting sensors, one on each side of the ESPE");
}

void Program4(Sketch& s) {
  Title(s, "Program 4 - No muting auto-restart");
  s.Rect(20, 150, 280, 14, 0, kFoot, kSlate);
  s.Rect(20, 296, 280, 14, 0, kFoot, kSlate);
  s.Rect(420, 150, 200, 160, 0, kHazardFill, kHazardInk, 2);
  s.Text(520, 225, 14, false, kHazardInk, Anchor::Middle, "hazardous area");
  s.Text(520, 245, 13, false, kHazardInk, Anchor::Middle, "(machine)");
  s.Text(160, 144, 13, false, kSlate, Anchor::Middle, "guard");
  s.Circle(120, 232, 28, 0xcfd8e3, kSlate, 2);
  s.Text(120, 237, 11, false, kInk, Anchor::Middle, "person");
  ArrowRight(s, 156, 300, 232);
  s.Text(220, 222, 13, false, kArrow, Anchor::Middle, "access");
  Espe(s, 116, 296, 108);
  // The guard goes on beside the curtain on both sides.
  for (qreal x : {300, 368})
    for (qreal y : {150, 296}) s.Rect(x, y, 52, 14, 0, kFoot, kSlate);
  // Two labelled boxes: a round green button for RES and a square blue one for ARES.
  s.Rect(200, 340, 110, 44, 4, 0xf3f5f8, kSlate, 2);
  s.Circle(228, 362, 11, 0x2e7d32, 0x1b4d1e, 2);
  s.Text(246, 367, 14, true, kInk, Anchor::Start, "RES");
  s.Rect(410, 340, 130, 44, 4, 0xf3f5f8, kSlate, 2);
  s.Rect(422, 352, 20, 20, 0, kBeam, kSensorEdge, 2);
  s.Text(452, 367, 14, true, kInk, Anchor::Start, "ARES");
  s.Text(475, 400, 12, false, kSlate, Anchor::Middle, "auto-restart input");
  s.Text(255, 400, 12, false, kSlate, Anchor::Middle, "restart button");
  Caption(s, "No muting: the OSSD outputs open whenever the ESPE is obstructed");
}

}  // namespace

void DrawProgramDiagram(QPainter& painter, int program) {
  // Indexed by program - 1; the check below keeps that index within 0 to 3.
  void (*const programs[])(Sketch&) = {Program1, Program2, Program3, Program4};
  if (program < 1 || program > 4) return;
  painter.save();
  // Only the picture area is cleared, in the units of whatever scale the caller has set.
  painter.fillRect(QRectF(QPointF(0, 0), kDiagramSize), Qt::white);
  Sketch sketch(painter);
  programs[program - 1](sketch);
  painter.restore();
}

}  // namespace quort61::ui
