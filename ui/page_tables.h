#pragma once
// What each program page shows: its description, its parameter fields with
// their positions and help texts, and the signals of its trace panel.
#include <string>
#include <vector>

namespace quort61::ui {

enum class FieldKind { Option, Time, Flag };

struct FieldSpec {
  std::string caption;
  std::string name;       // parameter name, without the page's prefix
  FieldKind kind;
  std::string list;       // option list name (options only)
  int listEntries;        // options: how many entries of the list; 0 = all
  int x;                  // caption position, dialog units
  int y;
  int listHeight;         // options: height of the open list
  std::string help;       // status-bar help text
};

struct PageSpec {
  int program;
  std::string description;  // sentences joined with CR LF
  std::vector<FieldSpec> fields;  // in control-id order: N011, N021, ...
  std::vector<std::string> signalNames;  // of the trace panel
};

// Programs 1 .. 4.
const PageSpec& ProgramPageSpec(int program);

// Control ids of page N (1 .. 4).
inline int PageBase(int program) { return program * 1000 + 10000; }
inline int DescriptionId(int program) { return PageBase(program) + 1; }
inline int TitleId(int program) { return PageBase(program) + 2; }
inline int FieldId(int program, int index) { return PageBase(program) + 11 + 10 * index; }
inline int DiagramId(int program) { return PageBase(program) + 901; }

// Test program page.
inline constexpr int kTestPageExitId = 10001;

// Trace panel rectangle of a page, dialog units.
struct TraceRect {
  int x, y, w, h;
};
TraceRect TracePanelRect(int program);

}  // namespace quort61::ui
