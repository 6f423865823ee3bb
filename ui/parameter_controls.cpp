#include "parameter_controls.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QFrame>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "colours.h"
#include "program_diagrams.h"
#include "session/page_entry.h"

namespace quort61::ui {

namespace {

constexpr int kCaptionHeight = 9;
constexpr int kFieldHeight = 12;
constexpr int kInputOffset = 10;
// Room between a 45-unit field and the next column of the page.
constexpr int kColumnGap = 12;

// Caption widths come from the layout; a text a little wider than its
// column is allowed the room up to the next column rather than being cut.
int CaptionWidth(const QLabel* label, int pixels) {
  return qMax(pixels, QFontMetrics(label->font()).horizontalAdvance(label->text()) + 2);
}

// A program's diagram drawn as large as fits, centred, keeping its
// proportions.
class DiagramPicture : public QWidget {
 public:
  DiagramPicture(int program, QWidget* parent) : QWidget(parent), program_(program) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QSizeF size = kDiagramSize;
    size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    painter.translate((width() - size.width()) / 2, (height() - size.height()) / 2);
    painter.scale(size.width() / kDiagramSize.width(), size.height() / kDiagramSize.height());
    DrawProgramDiagram(painter, program_);
  }

 private:
  int program_;
};

// A closed list under the mouse must not change its parameter as the wheel
// passes over it (the description box above scrolls with the wheel): only
// the list with the focus takes the wheel; otherwise it goes to the page.
class ChoiceBox : public QComboBox {
 public:
  explicit ChoiceBox(QWidget* parent) : QComboBox(parent) { setFocusPolicy(Qt::StrongFocus); }

 protected:
  void wheelEvent(QWheelEvent* event) override {
    if (hasFocus()) QComboBox::wheelEvent(event);
    else event->ignore();
  }
};

}  // namespace

namespace {

void ReplaceAsTyped(QLineEdit* field, const std::string& text) {
  const QString value = QString::fromStdString(text);
  field->setText(value);
  emit field->textEdited(value);
}

}  // namespace

void StepUp(QLineEdit* field, const std::string& maxText) {
  ReplaceAsTyped(field, session::StepUp(field->text().toStdString(), maxText));
}

void StepDown(QLineEdit* field, const std::string& minText) {
  ReplaceAsTyped(field, session::StepDown(field->text().toStdString(), minText));
}

QString ControlName(int id) { return QStringLiteral("c%1").arg(id); }

void SetControlColour(QWidget* control, int64_t text, int64_t background) {
  QPalette palette = control->palette();
  if (text >= 0) {
    const QColor colour = FromColorRef(static_cast<uint32_t>(text));
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
  }
  if (background >= 0) {
    const QColor colour = FromColorRef(static_cast<uint32_t>(background));
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Button, colour);
  }
  control->setPalette(palette);
  control->update();
}

QLabel* ControlKit::AddCaption(int id, const QString& caption, int x, int y, int w) {
  auto* label = new QLabel(caption, page_);
  label->setObjectName(ControlName(id));
  label->setFont(DialogFont());
  const QRect rect = units_.Rect(x, y, w, kCaptionHeight);
  label->setGeometry(rect.x(), rect.y(), CaptionWidth(label, rect.width()),
                     qMax(rect.height(), QFontMetrics(label->font()).height()));
  label->show();
  return label;
}

QLineEdit* ControlKit::AddNumberField(int id, const QString& caption, const QString& text, int x,
                                      int y, int w) {
  AddCaption(id + 1, caption, x, y, static_cast<int>(std::lround(1.2 * w)));
  // The text goes in once the font is set: laid out in the page's font
  // first, it would be laid out twice.
  auto* edit = new QLineEdit(page_);
  edit->setObjectName(ControlName(id));
  edit->setFont(PointFont("Courier New", 10));
  edit->setText(text);
  edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  edit->setTextMargins(0, 0, 0, 0);
  SetControlColour(edit, kBlack, kAcceptedBlue);
  const QRect rect = units_.Rect(x, y + kInputOffset, w, kFieldHeight);
  // Never shorter than the font needs, so the digits are never clipped.
  const int height = qMax(rect.height(), QFontMetrics(edit->font()).height() + 4);
  edit->setGeometry(rect.x(), rect.y(), rect.width(), height);
  edit->show();
  return edit;
}

QComboBox* ControlKit::AddChoiceField(int id, const QString& caption, const QStringList& options,
                                      int selected, int x, int y, int w, int listHeight) {
  AddCaption(id + 1, caption, x, y, w);
  // The list takes the page's dialog font as it is made: a font set on a
  // drop-down list afterwards builds its popup list at once, which is most
  // of what the field would cost; untouched, it builds it when opened.
  auto* combo = new ChoiceBox(page_);
  combo->setObjectName(ControlName(id));
  combo->addItems(options);
  combo->setCurrentIndex(selected >= 0 && selected < options.size() ? selected : -1);
  const int itemHeight = qMax(1, units_.Y(kCaptionHeight));
  combo->setMaxVisibleItems(qMax(3, (units_.Y(listHeight) - units_.Y(kFieldHeight)) / itemHeight));
  const QRect rect = units_.Rect(x, y + kInputOffset, w, kFieldHeight);
  const QSize hint = combo->sizeHint();
  const int height = qBound(rect.height(), hint.height(), units_.Y(14));
  // The longest entry stays readable: the list may take the room up to the
  // next column.
  const int width = qBound(rect.width(), hint.width(), units_.X(w + kColumnGap));
  combo->setGeometry(rect.x(), rect.y(), width, height);
  combo->show();
  return combo;
}

QCheckBox* ControlKit::AddFlagField(int id, const QString& caption, bool ticked, int x, int y,
                                    int w) {
  auto* box = new QCheckBox(caption, page_);
  box->setObjectName(ControlName(id));
  box->setFont(DialogFont());
  box->setChecked(ticked);
  const QRect rect = units_.Rect(x, y, w, kFieldHeight);
  box->setGeometry(rect.x(), rect.y(), qMax(rect.width(), box->sizeHint().width()),
                   qMax(rect.height(), box->sizeHint().height()));
  box->show();
  return box;
}

QLabel* ControlKit::AddDescriptionBox(int id, const QString& title, const QString& text, int x,
                                      int y, int w, int h) {
  auto* label = new QLabel(title, page_);
  label->setObjectName(ControlName(id + 1));
  label->setFont(PointFont("Arial", 10));
  label->setAutoFillBackground(true);
  SetControlColour(label, kBlack, kWindowGrey);
  // The box below starts 10 units down: the title gets all of them.
  label->setGeometry(units_.Rect(x, y, w, kInputOffset));
  label->show();

  auto* box = new QPlainTextEdit(text, page_);
  box->setObjectName(ControlName(id));
  box->setFont(PointFont("Arial", 8));
  box->setReadOnly(true);
  box->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  SetControlColour(box, kBlack, kDescriptionWhite);
  box->setGeometry(units_.Rect(x, y + kInputOffset, w, h));
  box->show();
  return label;
}

QGroupBox* ControlKit::AddFrame(int id, const QString& caption, int x, int y, int w, int h) {
  auto* frame = new QGroupBox(caption, page_);
  frame->setObjectName(ControlName(id));
  frame->setFont(DialogFont());
  frame->setGeometry(units_.Rect(x, y, w, h));
  frame->lower();
  frame->show();
  return frame;
}

QWidget* ControlKit::AddDiagram(int id, int program, int x, int y, int w, int h) {
  auto* frame = new QFrame(page_);
  frame->setObjectName(ControlName(id));
  frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  frame->setGeometry(units_.Rect(x, y, w, h));
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->addWidget(new DiagramPicture(program, frame));
  frame->show();
  return frame;
}

QPushButton* ControlKit::AddButton(int id, const QString& caption, int x, int y, int w) {
  auto* button = new QPushButton(caption, page_);
  button->setObjectName(ControlName(id));
  button->setFont(DialogFont());
  button->setGeometry(units_.Rect(x, y, w, 15));
  button->show();
  return button;
}

}  // namespace quort61::ui
