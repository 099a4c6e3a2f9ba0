#pragma once
// Key tags in shown texts: "<7=name>" becomes the icon text of the key the player has
// bound to the action `name` (or of the four keys of a key-tag group), so that button
// prompts follow the key configuration.
#include <cstddef>
#include <cstdint>

#include "engine/assets/data_path.h"
#include "script/event/script_links.h"

namespace ext::ui {
class TextControl;
}

namespace app::system {

// The four key ids of one of the four key-tag groups (0x4A57BCD9, 0x7BEBAB41, 0x9E168306,
// 0xAFAA949E) from the set's group table; false, `keys` untouched, for any other id or
// a group the table lacks.
bool FindKeyTagGroup(const KeyIconSet& set, uint32_t id, uint32_t keys[4]);
// The message id of a key's icon text, 0 when it has none.
uint32_t FindKeyIconMessage(const KeyIconSet& set, uint32_t key);

// Copies `in` to `out` (`capacity` units, terminator included; the result is cut to fit)
// with each key tag replaced: "<7" and spaces, then "=" and spaces, the name (31
// characters kept) up to a space, '>' or the end. A number names a key by value, other
// names by NameHash. A group gives the icon texts of its non-zero keys, a key with an
// icon message its text, anything else the tag as written; "<7" without '=' is dropped
// up to its '>'. Input ending inside a tag ends the output there.
void ExpandKeyTags(const char16_t* in, char16_t* out, size_t capacity, const KeyIconSet& set,
                   const zk::MessageTables& tables);

// The text filter of every script text node: false (the text is shown as given) while
// the database's input-device word is 0, else the expansion into `out` (512 units).
bool TextCallback(ext::ui::TextControl* control, char16_t* out, const char16_t* in);

}  // namespace app::system
