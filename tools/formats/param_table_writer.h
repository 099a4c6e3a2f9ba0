#pragma once
// Parameter tables from text: a key-sorted "qARC" image with one entry per record.
//
//   record <key>        starts a record; the entry's key is <key>
//   u8|i8|u16|i16|u32|i32|f32 <value>...   appends little-endian values to the record
//   at <offset>         zero-fills the record up to byte <offset> (never backwards)
//   archive <key>       starts a record that is itself a key-sorted archive of the
//                       records up to the matching "end"
//   end
// Keys and integers are decimal or 0x hexadecimal; "hash:<name>" is NameHash(name).
// Blank lines and lines starting with '#' are skipped.
#include <cstdint>
#include <string>
#include <vector>

namespace formats {

// False with "line N: reason" in `error` on a bad line.
bool CompileParamTable(const std::string& text, std::vector<uint8_t>* out, std::string* error);

}  // namespace formats
