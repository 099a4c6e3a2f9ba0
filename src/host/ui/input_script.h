#pragma once
// Scripted key presses for runs with nobody at the keyboard (HOST_INPUT_SCRIPT=<file>).
// Lines:
//   <frame> down|up <scan code>           one key event at that pump count
//   every <first> <period> <last> <code>  a press held for two frames at first,
//                                         first + period, ... up to last
//   after "<text>" [<count>]              starts a section: its frames count from the pump
//                                         that first sees a run line beginning with <text>
//                                         (the text after "veldrake: "), or the <count>th
//                                         such line (at least 1); its keys wait until then
//   until "<text>"                        at most one per section: once a run line beginning
//                                         with <text> is printed after the section began, its
//                                         keys not yet sent and its close not yet due are
//                                         dropped and the keys it holds down are released in
//                                         that pump
//   <frame> close                         at most one per section: at the end of that pump
//                                         (after its keys) the window is asked to close, as
//                                         the HOST_FRAMES cap asks; a run ends itself there
// Lines before the first `after` form the start section, counted from the first pump. Only
// the first matching run line (or the <count>th) anchors a section; sections may share an
// anchor. A quoted
// text is not empty and holds no '"'. Scan codes are set-1 codes (0x39 Space, 0xE01C the
// keypad's Enter); numbers are decimal or 0x hexadecimal; '#' outside quotes starts a
// comment. The events enter through the same SDL translation as real keys, so the script
// decides nothing itself.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::ui {

struct ScriptedKey {
  uint64_t frame = 0;
  bool down = false;
  uint16_t scan = 0;
  bool operator==(const ScriptedKey&) const = default;
};

struct ScriptSection {
  std::string after;              // the anchor text; empty for the start section
  std::string until;              // empty: the section runs to its last key
  std::vector<ScriptedKey> keys;  // frames counted from the anchor, in frame order
  std::optional<uint64_t> close;  // the frame of its `close` line, counted from the anchor
  uint64_t after_count = 1;       // the matching run line that anchors it (1: the first)
  bool operator==(const ScriptSection&) const = default;
};

// The sections in script order, the start section first (always present, perhaps without
// keys). Each section's events are in frame order (a release before a press on the same
// frame keeps the order of the lines). False with "line N: reason" in `error` on a bad line
// or an unknown key.
bool ParseInputScript(std::string_view text, std::vector<ScriptSection>* out, std::string* error);

// Reads and parses the file; false with the reason in `error`.
bool LoadInputScript(const std::string& path, std::vector<ScriptSection>* out, std::string* error);

// The SDL scan code of a set-1 scan code, -1 for a key the translation does not know.
int SdlScancodeForScanCode(uint16_t scan);

// Turns the sections into key events by pump count. NoteLine may be called from any
// thread; Start and Due from the pumping thread.
class InputSchedule {
 public:
  // Replaces the sections; the start section begins at pump 0.
  void Start(std::vector<ScriptSection> sections);
  // A run line (without "veldrake: "): anchors the sections waiting for it and ends the
  // begun sections whose `until` it matches. Takes effect at the next Due.
  void NoteLine(std::string_view line);
  // Appends the events due by pump `frame`, in frame order, with their pump numbers. A
  // section anchored since the last call counts from `frame`. True when a section's close
  // has fallen due by `frame` (each close once).
  bool Due(uint64_t frame, std::vector<ScriptedKey>* out);

 private:
  struct Running {
    ScriptSection section;
    bool anchored = false;  // its anchor line has been noted
    uint64_t seen = 0;      // run lines noted that match its anchor text
    bool based = false;     // a Due has given it its base pump
    bool ending = false;    // its `until` line has been noted, not yet acted on
    uint64_t base = 0;
    size_t next = 0;              // the first key not yet sent or dropped
    bool closed = false;          // its close has been reported or dropped
    std::vector<uint16_t> held;   // keys it sent down and not yet up
  };
  std::mutex mutex_;
  std::vector<Running> sections_;
};

// The schedule the window's pump sends keys from (HOST_INPUT_SCRIPT).
InputSchedule& RunInputSchedule();

// Records one of the game's run lines (without "veldrake: ") for the input script; any
// thread.
void NoteRunLine(std::string_view line);

}  // namespace host::ui
