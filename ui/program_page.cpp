/*
 * Builds the widget of one program page or of the test page, and wires every edit to the session's
 * store functions. Programs 1 to 4 get a frame, a description box, one control per field of the
 * page spec, a diagram and a trace panel; any other number gets the test page with an exit button
 * and the trace panel. Each control takes its stored value from the configuration file when it is
 * built. Each user edit stores the value, refreshes the title and emits Edited. Focus on a field
 * shows its help in the status bar through eventFilter, and presses on the page are forwarded to
 * the trace window in dialog units.
 */
#include "program_page.h"

#include <QEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QVariant>

#include "colours.h"
#include "config/config_file.h"
#include "config/parameter_set.h"
#include "page_tables.h"
#include "parameter_controls.h"
#include "session/page_entry.h"
#include "session/session.h"
#include "trace/signal_sets.h"

namespace quort61::ui {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QStringList Entries(const FieldSpec& field) {
  QStringList entries;
  const auto& list = config::OptionList(field.list);
  // listEntries above zero caps the entries, but never beyond the list. A cap of 3 on a 5-entry
  // list gives 3 entries, and a cap of 7 gives 5.
  const size_t count = field.listEntries > 0 ? static_cast<size_t>(field.listEntries) : list.size();
  for (size_t i = 0; i < count && i < list.size(); ++i) entries << Q(list[i]);
  return entries;
}

// Lenient only where the file is: a stored "2" or "2 " selects entry 2; text
// that is not a plain index selects nothing.
int StoredIndex(const std::string& stored) {
  bool ok = false;
  // Surrounding blanks are ignored. An empty or non-numeric text gives -1, which selects nothing;
  // a number outside the list also selects nothing.
  const int index = Q(stored).toInt(&ok);
  return ok ? index : -1;
}

}  // namespace

ProgramPage::ProgramPage(ToolState& state, UserDialogs& dialogs, const DialogUnits& units,
                         trace::TraceBuffer& traceBuffer, QWidget* parent)
    : QWidget(parent), state_(state), dialogs_(dialogs), units_(units),
      program_(session::PageProgram(state)), traceBuffer_(traceBuffer) {
  // The grey palette colour only shows because the background is auto-filled.
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, FromColorRef(kWindowGrey));
  setPalette(palette);
  setObjectName(QStringLiteral("page%1").arg(program_));
  // Any number other than 1 to 4 builds the test page, which is taller.
  if (program_ >= 1 && program_ <= 4) {
    setFixedSize(units_.Size(kPageWidth, kProgramPageHeight));
    BuildProgramPage();
  } else {
    setFixedSize(units_.Size(kPageWidth, kTestPageHeight));
    BuildTestPage();
  }
}

void ProgramPage::BuildProgramPage() {
  const PageSpec& page = ProgramPageSpec(program_);
  ControlKit kit(this, units_);
  // Created first so every field stands above it.
  kit.AddFrame(PageBase(program_) + 3, QStringLiteral("Current configuration"), 5, 70, 245, 160);
  // title_ is kept so RefreshTitle can redraw it after each edit.
  title_ = kit.AddDescriptionBox(DescriptionId(program_), Q(state_.pageTitle), Q(page.description),
                                 5, 5, 245, 50);
  const std::string prefix = state_.keyPrefix;
  for (size_t i = 0; i < page.fields.size(); ++i) {
    const FieldSpec& field = page.fields[i];
    const int id = FieldId(program_, static_cast<int>(i));
    const std::string key = prefix + field.name;
    const std::string stored = config::ReadItem(state_, dialogs_, state_.configFile, key);
    // ending is checked after every read. Once it is set, the rest of the page is left unbuilt: no
    // further fields, no diagram, no trace panel.
    if (state_.ending) return;
    const std::string help = field.help;
    switch (field.kind) {
      case FieldKind::Option: {
        QComboBox* combo = kit.AddChoiceField(id, Q(field.caption), Entries(field),
                                              StoredIndex(stored), field.x, field.y, 45,
                                              field.listHeight);
        ShowHelpOnFocus(combo, help);
        // activated fires only on a user choice, so setting the stored index while building stores
        // nothing.
        connect(combo, &QComboBox::activated, this, [this, key, help](int index) {
          session::StoreChoiceField(state_, dialogs_, key, index, help);
          RefreshTitle();
          emit Edited();
        });
        break;
      }
      case FieldKind::Time: {
        const session::FieldLimits limits = session::PageFieldLimits(program_, field.name);
        QLineEdit* edit = kit.AddNumberField(id, Q(field.caption), Q(stored), field.x, field.y, 45);
        ShowHelpOnFocus(edit, help);
        // textEdited fires only for user edits, not for setText, and the limits are captured once
        // at build time. The text turns red when the stored value was limited and blue when it was
        // accepted.
        connect(edit, &QLineEdit::textEdited, this, [this, edit, key, help, limits](const QString& text) {
          const session::NumberEntry entry = session::StoreNumberField(
              state_, dialogs_, key, text.toStdString(), limits.minText, limits.maxText, help);
          SetControlColour(edit, kBlack, entry.limited ? kLimitedRed : kAcceptedBlue);
          RefreshTitle();
          emit Edited();
        });
        break;
      }
      case FieldKind::Flag: {
        // Only a stored "1" ticks the box. clicked fires for user clicks, not for the initial
        // state.
        QCheckBox* box = kit.AddFlagField(id, Q(field.caption), stored == "1", field.x, field.y, 55);
        ShowHelpOnFocus(box, help);
        connect(box, &QCheckBox::clicked, this, [this, key, help](bool ticked) {
          session::StoreFlagField(state_, dialogs_, key, ticked, help);
          RefreshTitle();
          emit Edited();
        });
        break;
      }
    }
  }
  kit.AddDiagram(DiagramId(program_), program_, 255, 5, 340, 225);
  AddTracePanel();
  RefreshTitle();
}

void ProgramPage::BuildTestPage() {
  ControlKit kit(this, units_);
  QPushButton* exit = kit.AddButton(kTestPageExitId, QStringLiteral("E X I T"), 10, 400, 45);
  connect(exit, &QPushButton::clicked, this, &ProgramPage::ExitRequested);
  AddTracePanel();
}

void ProgramPage::AddTracePanel() {
  // When ending is set, no trace window is made and trace_ stays null; the mouse handlers check
  // for this.
  if (state_.ending) return;
  const TraceRect rect = TracePanelRect(program_);
  // The page's chart geometry is kept, but its position and size are replaced by the panel
  // rectangle.
  chart::ChartGeometry geometry = chart::PageChartGeometry(program_);
  geometry.x = rect.x;
  geometry.y = rect.y;
  geometry.w = rect.w;
  geometry.h = rect.h;
  trace_ = new chart::TraceWindow(this, {state_, dialogs_, traceBuffer_},
                                  {units_.CharWidth(), units_.CharHeight()}, program_, geometry,
                                  trace::TraceSignalsOf(program_).names);
  // The trace runs against the device: online, or on the test page.
  trace_->SetTraceControlsEnabled(state_.onlineMode || program_ == 0);
  connect(trace_, &chart::TraceWindow::Edited, this, [this] {
    RefreshTitle();
    emit Edited();
  });
}

void ProgramPage::mousePressEvent(QMouseEvent* event) {
  // Pixel positions are converted to dialog units, and the event still goes on to the base class.
  if (trace_)
    trace_->TraceMouse(event->button() == Qt::RightButton ? chart::MouseKind::RightDown
                                                           : chart::MouseKind::LeftDown,
                       units_.ToX(event->position().toPoint().x()),
                       units_.ToY(event->position().toPoint().y()));
  QWidget::mousePressEvent(event);
}

void ProgramPage::mouseDoubleClickEvent(QMouseEvent* event) {
  if (trace_)
    trace_->TraceMouse(event->button() == Qt::RightButton ? chart::MouseKind::RightDouble
                                                           : chart::MouseKind::LeftDouble,
                       units_.ToX(event->position().toPoint().x()),
                       units_.ToY(event->position().toPoint().y()));
  QWidget::mouseDoubleClickEvent(event);
}

namespace {
const char* kHelpProperty = "quort61Help";
}  // namespace

// The help text shows as soon as a field is entered, before anything is
// stored.
void ProgramPage::ShowHelpOnFocus(QWidget* field, const std::string& help) {
  // The property marks the field as one with help, and the page filters its events.
  field->setProperty(kHelpProperty, Q(help));
  field->installEventFilter(this);
}

bool ProgramPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    const QVariant help = watched->property(kHelpProperty);
    // Widgets without the property give an invalid QVariant and leave the status text as it is.
    if (help.isValid()) dialogs_.SetStatusText(help.toString().toStdString());
  }
  // The event is never consumed here, so the field still receives its focus.
  return QWidget::eventFilter(watched, event);
}

void ProgramPage::RefreshTitle() {
  // The test page has no title label, so this does nothing there.
  if (!title_) return;
  title_->setText(Q(state_.pageTitle));
  SetControlColour(title_, state_.pageModified ? kTitleRed : kBlack, kWindowGrey);
}

}  // namespace quort61::ui
