/*
 * Builds the fixed layout of the four program pages and the size of their trace panels. Each
 * ProgramN function fills a PageSpec in the same way. Lines joins the description sentences, the
 * page adds its own leading fields, and MiddleFields and TimesAndFlags then append the runs of
 * fields that several pages share. The order of the fields vector is binding: FieldId turns a
 * field's index into its control id, so inserting a field moves the ids of every later one.
 * ProgramPageSpec builds all four pages once and returns references to them, and TracePanelRect
 * picks a rectangle by program number.
 */
#include "page_tables.h"

#include <array>
#include <stdexcept>

namespace quort61::ui {

namespace {

// Puts CR LF between sentences only, never before the first or after the last, so {"A", "B"} gives
// "A\r\nB". An empty list gives an empty string. The separator test looks at the text built so
// far, so an empty first sentence adds no leading CR LF.
std::string Lines(std::initializer_list<const char*> sentences) {
  std::string text;
  for (const char* sentence : sentences) {
    if (!text.empty()) text += "\r\n";
    text += sentence;
  }
  return text;
}

// Heights of the open list in dialog units. AddChoiceField turns a height into visible rows as
// (Y(height) - Y(12)) / Y(9), with at least 3 rows.
constexpr int kLongList = 200;
constexpr int kShortList = 100;

// Help texts shared by several pages.
const char* kHelpA1 = "Selection of input for A1 muting signal";
const char* kHelpA2 = "Selection of input for A2 muting signal";
const char* kHelpC1 = "Selection of input for C1 optional muting signal";
const char* kHelpAdo =
    "Selection of output function for ADO (Application Diagnostic Output) signal";
const char* kHelpOvr2 =
    "Selection of input for OVR2 (Override 2) signal. Second wire for a dual poles switch";
const char* kHelpRes2 =
    "Selection of input for RES2 (Restart 2) signal. Second wire for a dual poles switch";
const char* kHelpPulse =
    "Maximum time (s) allowed for RES/OVR pulse, 0=Disabled(only rise edge), Min=0.1, Max=10.0";
const char* kHelpEspeHold =
    "End by ESPE hold time (s) for loss of muting condition by exit from ESPE, Min=0.01, "
    "Max=1.00";
const char* kHelpMaxTime = "Maximum time (s) allowed for muting condition, Min=10, Max=300";
const char* kHelpTest = "Enables muting sensors test. Valid: 0\xC3\xB7" "1";
const char* kHelpEndByEspe = "Enables muting end by ESPE function. Valid: 0\xC3\xB7" "1";
const char* kHelpEdm = "Enables checking of EDM signal and OSSD open load. Valid: 0\xC3\xB7" "1";
const char* kHelpMomentary =
    "Enables the momentary action of OVR push button on OSSD outputs. Valid: 0\xC3\xB7" "1";

const char* kC1Sentence =
    "C1 input allows the connection of an optional muting sensor that enables muting sequence "
    "with its rise edge.";
const char* kResSentence =
    "RES input activates/restarts OSSD output while RRO output signals a request of restart.";
const char* kOvrSentence =
    "OVR input controls Override function and this signal can be assigned also in combined "
    "mode to RES input.";
const char* kBsSentence =
    "BS input stops monitoring of muting timers to ensure a valid muting condition during belt "
    "stop.";
const char* kAdoSentence = "ADO output can be programmed to signal different status conditions.";

// The braced initializer follows FieldSpec's member order. `entries` 0 shows the whole list; only
// the ADO field of program 4 passes a count (3). Time and Flag fields leave list, entries and
// listHeight empty or zero.
FieldSpec Option(const char* caption, const char* name, const char* list, int x, int y,
                 int listHeight, std::string help, int entries = 0) {
  return {caption, name, FieldKind::Option, list, entries, x, y, listHeight, std::move(help)};
}
FieldSpec Time(const char* caption, const char* name, int x, int y, std::string help) {
  return {caption, name, FieldKind::Time, "", 0, x, y, 0, std::move(help)};
}
// Every flag sits on row 213 and only its column varies, so the flags of a page form one row.
FieldSpec Flag(const char* caption, const char* name, int x, std::string help) {
  return {caption, name, FieldKind::Flag, "", 0, x, 213, 0, std::move(help)};
}

// The fields programs 1 to 3 share, from "C1 signal" to "RES/OVR pulse"
// (`plural`: the wording of the page of program 3).
std::vector<FieldSpec> MiddleFields(bool plural, int ovrListHeight) {
  // `plural` changes only the BS and OVR help texts. The fields fill rows 110 and 135 in columns
  // 10, 70, 130 and 190. Program 3 passes kLongList as the OVR list height; programs 1 and 2 pass
  // kShortList.
  const std::string bs = plural ? "Selection of inputs for BS (Belt Stop) signal"
                                : "Selection of input for BS (Belt Stop) signal";
  const std::string ovr = plural ? "Selection of inputs for OVR (Override) signal"
                                 : "Selection of input for OVR (Override) signal";
  return {
      Option("C1 signal", "SEL_INPUT_C1", "InputList", 10, 110, kLongList, kHelpC1),
      Option("BS signal", "SEL_INPUT_BS", "InputList", 70, 110, kLongList, bs),
      Option("ADO function", "SEL_OUTPUT_ADO", "AdoFunctionList", 130, 110, kShortList, kHelpAdo),
      Option("OVR signal", "SEL_INPUT_OVR", "OverrideInputList", 10, 135, ovrListHeight, ovr),
      Option("OVR2 signal", "SEL_INPUT_OVR2", "InputList", 70, 135, kLongList, kHelpOvr2),
      Option("RES2 signal", "SEL_INPUT_RES2", "InputList", 130, 135, kLongList, kHelpRes2),
      Time("RES/OVR pulse", "RES_OVR_MAX_PULSE", 190, 135, kHelpPulse),
  };
}

// The four times fill row 185 and the four flags fill row 213, in the same four columns. Only the
// sensor and concurrence help texts differ from page to page.
std::vector<FieldSpec> TimesAndFlags(const std::string& sensorHelp, const std::string& conHelp) {
  return {
      Time("Sensor hold time", "SENSOR_HOLD_TIME", 10, 185, sensorHelp),
      Time("ESPE hold time", "END_BY_ESPE_HOLD", 70, 185, kHelpEspeHold),
      Time("Muting conc. time", "MUTING_CON_TIME", 130, 185, conHelp),
      Time("Muting timeout", "MUTING_MAX_TIME", 190, 185, kHelpMaxTime),
      Flag("Muting test", "MUTING_TEST", 10, kHelpTest),
      Flag("End by ESPE", "MUTING_END_BY_ESPE", 70, kHelpEndByEspe),
      Flag("EDM check", "OSSD_EDM_CHECK", 130, kHelpEdm),
      Flag("OVR moment.", "OVR_MOMENTARY", 190, kHelpMomentary),
  };
}

// Appends copies at the end and keeps their order, which is the control-id order.
void Append(std::vector<FieldSpec>& to, const std::vector<FieldSpec>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

const char* kSensorHelp12 =
    "Sensor hold time (s) for A1/A2 signal without loss of muting condition, Min=0.01, Max=1.00";

// With PageBase(1) = 11000, A1 is index 0 with id 11011, A2 is 11021, and C1, the first middle
// field, is index 2 with FieldId(1, 2) = 11000 + 11 + 20 = 11031.
PageSpec Program1() {
  PageSpec page{1, Lines({
      "Muting with two crossed sensors.",
      "The protective device (ESPE) is muted if sensors A1 and A2 are activated within "
      "\"Muting concurrence time\".",
      "As soon A1 or A2 sensor (or ESPE if \"Muting end by ESPE\" is activated) becames clear, "
      "the muting condition ends.",
      kC1Sentence, kResSentence, kOvrSentence, kBsSentence, kAdoSentence}), {},
      {"A1", "A2", "C1", "ESPE", "OSSD", "RES", "RRO", "Status"}};
  page.fields = {Option("A1 signal", "SEL_INPUT_A1", "MutingInputList", 10, 85, kLongList, kHelpA1),
                 Option("A2 signal", "SEL_INPUT_A2", "MutingInputList", 70, 85, kLongList, kHelpA2)};
  Append(page.fields, MiddleFields(false, kShortList));
  Append(page.fields,
         TimesAndFlags(kSensorHelp12,
                       "Max concurrence time (s) between A1 and A2 activation for muting "
                       "condition, Min=0.1, Max=3.0"));
  return page;
}

// Differs from program 1 by the hold-time field on row 160, placed between the middle fields and
// the times. It therefore sits at index 2 + 7 = 9, with id 12000 + 11 + 90 = 12101, and every
// later id is 10 higher than on page 1. The concurrence help here also allows 0 to disable.
PageSpec Program2() {
  PageSpec page{2, Lines({
      "Muting with two parallel sensors (one sensor pairs).",
      "The protective device (ESPE) is muted if sensors A1 and A2 are activated in sequence.",
      "If the optional \"Muting concurrence time\" is set to a value different from zero, "
      "sensors A1 and A2 must be activated within this time.",
      kC1Sentence,
      "As soon A1 or A2 sensor becames clear a timer using \"Muting hold time\" starts. The "
      "muting condition is valid until this time is elapsed or ESPE becames clear.",
      kResSentence, kOvrSentence, kBsSentence, kAdoSentence}), {},
      {"A1", "A2", "C1", "ESPE", "OSSD", "RES", "RRO", "Status"}};
  page.fields = {Option("A1 signal", "SEL_INPUT_A1", "MutingInputList", 10, 85, kLongList, kHelpA1),
                 Option("A2 signal", "SEL_INPUT_A2", "MutingInputList", 70, 85, kLongList, kHelpA2)};
  Append(page.fields, MiddleFields(false, kShortList));
  page.fields.push_back(Time("Muting hold time", "MUTING_HOLD_TIME", 10, 160,
                             "Hold time (s) of valid muting condition after that A1 or A2 "
                             "becames clear, Min=0.5, Max=5.0"));
  Append(page.fields,
         TimesAndFlags(kSensorHelp12,
                       "Max concurrence time (s) between A1 and A2 activation for muting "
                       "condition, 0=Disabled, Min=0.1, Max=5.0"));
  return page;
}

// Four sensor fields span row 85, with B2 before B1 in column order. Direction takes the row-160
// slot that program 2 uses for its hold time. The middle fields use the plural wording and a long
// OVR list.
PageSpec Program3() {
  PageSpec page{3, Lines({
      "Muting with four parallel sensors (two sensor pairs).",
      "The protective device (ESPE) is muted if sensors A1 and A2 (B1 and B2) are activated in "
      "sequence.",
      "If the optional \"Muting concurrence time\" is set to a value different from zero, "
      "sensors A1 and A2 (B1 and B2) must be activated within this time.",
      "\"Muting direction\" selects the directions enabled (both, A1-A2-B2-B1, B1-B2-A2-A1).",
      kC1Sentence,
      "As soon B2 or B1 (A2 or A1) sensor (or ESPE if \"Muting end by ESPE\" is activated) "
      "becames clear, the muting condition ends.",
      kResSentence, kOvrSentence, kBsSentence, kAdoSentence}), {},
      {"A1", "A2", "B1", "B2", "C1", "ESPE", "OSSD", "RES", "RRO", "Status"}};
  page.fields = {
      Option("A1 signal", "SEL_INPUT_A1", "MutingInputList", 10, 85, kLongList, kHelpA1),
      Option("A2 signal", "SEL_INPUT_A2", "MutingInputList", 70, 85, kLongList, kHelpA2),
      Option("B2 signal", "SEL_INPUT_B2", "MutingInputList", 130, 85, kLongList,
             "Selection of input for B2 muting signal"),
      Option("B1 signal", "SEL_INPUT_B1", "MutingInputList", 190, 85, kLongList,
             "Selection of input for B1 muting signal")};
  Append(page.fields, MiddleFields(true, kLongList));
  page.fields.push_back(Option("Direction", "MUTING_DIRECTION", "DirectionList", 10, 160,
                               kShortList,
                               "Direction enabled for muting signals, A1->A2->B2->B1 or "
                               "B1->B2->A2->A1, only A1->A2->B2->B1, only B1->B2->A2->A1"));
  Append(page.fields,
         TimesAndFlags("Sensor hold time (s) for A1/A2/B1/B2 signal without loss of muting "
                       "condition, Min=0.01, Max=1.00",
                       "Max concurrence time (s) between A1 and A2 (B1 and B2) activation for "
                       "muting condition, 0=Disabled, Min=0.1, Max=5.0"));
  return page;
}

// Builds the page without the shared runs: the ARES, ADO and RES2 fields, two times and one flag.
// The ADO list is cut to its first three entries. The EDM flag still lands on row 213, column 10,
// through Flag.
PageSpec Program4() {
  PageSpec page{4, Lines({
      "No muting with/without auto-restart.",
      "This configuration does not provide muting function so the OSSD output is deactivated "
      "every time the ESPE is obstructed.",
      "The restoring of Clear state is only possible manually with the RES input or by means "
      "of the Auto-restart function enabled by the configuration of ARES signal.",
      "As soon as ESPE becames clear, the Auto-restart timer starts. At the end of timer "
      "counting the OSSD outputs is reactivated only if the ARES input is active or a rising "
      "edge has been asserted before the timer ends.",
      kResSentence, kAdoSentence}), {},
      {"ESPE", "OSSD", "ARES", "RES", "RRO", "Status"}};
  page.fields = {
      Option("ARES signal", "SEL_INPUT_ARES", "InputList", 10, 85, kLongList,
             "Selection of input for ARES (Auto-restart) signal"),
      Option("ARES mode", "AUTO_RES_EDGE", "AresModeList", 70, 85, kShortList,
             "Select the operating mode (level, rising edge) for ARES input signal."),
      Option("ADO function", "SEL_OUTPUT_ADO", "AdoFunctionList", 130, 85, kShortList, kHelpAdo,
             3),
      Option("RES2 signal", "SEL_INPUT_RES2", "InputList", 10, 110, kLongList, kHelpRes2),
      Time("RES pulse", "RES_OVR_MAX_PULSE", 70, 110, kHelpPulse),
      Time("Auto-restart time", "AUTO_RES_TIME", 10, 135,
           "Auto-restart time (s) for automatic OSSD reactivation after ESPE clearing, "
           "Min=0.1, Max=25.0"),
      Flag("EDM check", "OSSD_EDM_CHECK", 10, kHelpEdm),
  };
  return page;
}

}  // namespace

const PageSpec& ProgramPageSpec(int program) {
  // A function-local static is initialized once, on the first call, and the language makes that
  // initialization thread-safe. The table is built before the range check, so even a first call
  // with a bad number builds it.
  static const std::array<PageSpec, 4> pages = {Program1(), Program2(), Program3(), Program4()};
  // A number outside 1..4 throws instead of indexing out of bounds. Otherwise program 3 maps to
  // pages[2].
  if (program < 1 || program > 4) throw std::out_of_range("no program page");
  return pages[static_cast<size_t>(program - 1)];
}

// All panels share x = 115 and width 480. Program 0 gets a tall panel from row 6. For pages 1 to
// 4, the height rises with the page's signal count: 10 signals on page 3 get 160, 8 on pages 1 and
// 2 get 130, and 6 on page 4 get 100. Any other number also falls to the default of 130.
TraceRect TracePanelRect(int program) {
  switch (program) {
    case 0: return {115, 6, 480, 415};
    // Page 3 starts at row 236 and ends at 236 + 160 = 396. The default case ends at 366 and page
    // 4 at 336.
    case 3: return {115, 236, 480, 160};
    case 4: return {115, 236, 480, 100};
    default: return {115, 236, 480, 130};
  }
}

}  // namespace quort61::ui
