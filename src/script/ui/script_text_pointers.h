#pragma once
// Text values that scripts hand back to natives as "vptr". A script may pass any 8-byte
// value there, so a native reads one only when it lies inside a text the interface handed
// out and that is still alive: a "ui_text", a popup option's store, a manager's system
// message record (ranges), a message text given by "find_message" (exact pointers,
// until their table goes), or a text slot of the game data as it is now (exact pointers).
// At most 511 units are read.
#include <cstddef>
#include <cstdint>

namespace app::system {

inline constexpr size_t kScriptTextUnits = 512;  // 511 characters and the terminator

// A range [begin, begin + units) of text storage that scripts may point into.
void RegisterTextOwner(const char16_t* begin, size_t units);
void UnregisterTextOwner(const char16_t* begin);
// A message text handed to a script; it stays readable until ForgetMessageTexts(owner).
void NoteMessageText(const void* owner, const char16_t* text);
void ForgetMessageTexts(const void* owner);

// Copies the text at `value` into `out` (at most 511 units, always terminated). False,
// with `out` empty, when the value is no live text of the interface.
bool ReadScriptText(uint64_t value, char16_t out[kScriptTextUnits]);

// Copies at most 511 units of `text` (null: empty) into `out`, terminated.
void CopyText(char16_t out[kScriptTextUnits], const char16_t* text);

}  // namespace app::system
