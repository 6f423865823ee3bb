#pragma once
// The diagram of each program page, drawn with QPainter in a picture space
// of 640 x 450 units: vector shapes and text, so it stays crisp at any
// screen resolution, and nothing has to be parsed before it shows.
#include <QPainter>
#include <QSizeF>

namespace quort61::ui {

inline constexpr QSizeF kDiagramSize{640, 450};

// Draws program 1 .. 4's diagram (nothing for any other number) in picture
// units; the caller scales the painter to the room it has.
void DrawProgramDiagram(QPainter& painter, int program);

}  // namespace quort61::ui
