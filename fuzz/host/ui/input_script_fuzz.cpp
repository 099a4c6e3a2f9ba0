// Input script text: a parse either fails with a line number or gives sections whose keys
// are known and in frame order; the schedule then runs them against their own anchor and
// end lines without sending a key before its pump or out of order, and reports no more
// closes than the sections hold.
#include <string>
#include <string_view>
#include <vector>

#include "host/ui/input_script.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExactCopy text(data, size);
  std::vector<host::ui::ScriptSection> sections;
  std::string error;
  const bool ok = host::ui::ParseInputScript(std::string_view(reinterpret_cast<const char*>(text.get()), size),
                                             &sections, &error);
  if (!ok) {
    FUZZ_CHECK(error.rfind("line ", 0) == 0);
    return 0;
  }
  FUZZ_CHECK(!sections.empty() && sections[0].after.empty());
  std::vector<std::string> lines;
  size_t closes = 0;
  for (const host::ui::ScriptSection& s : sections) {
    if (s.close.has_value()) ++closes;
    for (size_t i = 0; i < s.keys.size(); ++i) {
      FUZZ_CHECK(host::ui::SdlScancodeForScanCode(s.keys[i].scan) >= 0);
      if (i > 0) FUZZ_CHECK(s.keys[i - 1].frame <= s.keys[i].frame);
    }
    if (!s.after.empty()) lines.push_back(s.after);
    if (!s.until.empty()) lines.push_back(s.until);
  }
  // The anchor and end lines are printed at their own pumps, in script order and then
  // again (a counted anchor waits for a repeat).
  host::ui::InputSchedule schedule;
  schedule.Start(sections);
  std::vector<host::ui::ScriptedKey> due;
  constexpr uint64_t kPumps = 16;
  for (uint64_t pump = 0; pump < kPumps; ++pump) {
    if (pump % 2 == 1 && !lines.empty()) schedule.NoteLine(lines[(pump / 2) % lines.size()]);
    due.clear();
    if (schedule.Due(pump, &due)) {
      FUZZ_CHECK(closes > 0);
      --closes;
    }
    for (size_t i = 0; i < due.size(); ++i) {
      FUZZ_CHECK(due[i].frame <= pump);
      if (i > 0) FUZZ_CHECK(due[i - 1].frame <= due[i].frame);
    }
  }
  return 0;
}
