#pragma once
// Word-wise XOR with a 32-bit xorshift stream; applying it twice with the same key
// restores the data. It hides nothing from anyone who looks: it only keeps saved
// data from reading as plain bytes. Integrity is checked by CRC, not by this.
#include <cstdint>

namespace qor::util {

// state = key (1 when the key is 0); each whole little-endian word is XORed with the
// next xorshift state (<<13, >>17, <<5); a 1-3 byte tail is XORed with the state
// reached after the last word, without a further step.
void ScrambleWords(void* buffer, uint64_t length, uint32_t key);

}  // namespace qor::util
