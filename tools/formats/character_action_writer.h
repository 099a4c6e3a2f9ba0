#pragma once
// Builds a character's action archive (the qARC of characters/character_files.h) from
// text, one statement a line ('#' starts a comment):
//   param <name> u32|f32 <value>...   a parameter-set record of words or floats; a
//                                     u32 value may be "hash:<text>" (its NameHash)
//   argument <name>                   the next entry of the machine's argument table
//   state <id> <behaviour> [initial]  a state (ascending ids) entering that behaviour
//                                     through the argument "behavior"
//   next <from id> <to id> <argument> <condition> [<operand>...] [later]
//                                     a transition on a condition; the operands make
//                                     the condition's argument block (u8:<n>, u16:<n>,
//                                     u32:<n>, f32:<x> or hash:<text>, little-endian, in
//                                     order); "later": not taken in the step its state
//                                     is entered
//   tag <state id> <tag>...           actor tags the state carries: added as it is
//                                     entered, removed as it is left (the commands of
//                                     the arguments "tag_add" and "tag_remove")
//   enter|exit <state id> <argument> <name> [<operand>...]
//                                     a command the state runs as it is entered or
//                                     left (after its behaviour and tags), its block
//                                     made of the operands as a condition's is (our
//                                     own: the characters' "collision" commands)
//   motion_pack <file.eanmdef>        the set's motion pack text
//   motion <file.motiondef>           the set's motion text
// The files are read through `load` by the names given. False with "line N: reason".
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace formats {

using CharacterActionLoader = std::function<bool(const std::string& name, std::string* text)>;
bool CompileCharacterAction(const std::string& text, const CharacterActionLoader& load, std::vector<uint8_t>* out,
                            std::string* error);

}  // namespace formats
