// Input script text: a parse either fails with a line number or gives events in frame
// order, each press of a known key.
#include <string>
#include <string_view>
#include <vector>

#include "host/ui/input_script.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExactCopy text(data, size);
  std::vector<host::ui::ScriptedKey> keys;
  std::string error;
  const bool ok = host::ui::ParseInputScript(std::string_view(reinterpret_cast<const char*>(text.get()), size), &keys,
                                             &error);
  if (!ok) {
    FUZZ_CHECK(error.rfind("line ", 0) == 0);
    return 0;
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    FUZZ_CHECK(host::ui::SdlScancodeForScanCode(keys[i].scan) >= 0);
    if (i > 0) FUZZ_CHECK(keys[i - 1].frame <= keys[i].frame);
  }
  return 0;
}
