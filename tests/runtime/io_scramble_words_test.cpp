#include "runtime/io/scramble_words.h"

#include <gtest/gtest.h>

#include <vector>

namespace qor::util {
namespace {

TEST(ScrambleWords, KnownStreamAndTail) {
  // Key 1: the first xorshift state is 0x00042021; the tail uses it unchanged.
  std::vector<uint8_t> bytes(5, 0);
  ScrambleWords(bytes.data(), bytes.size(), 1);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x21, 0x20, 0x04, 0x00, 0x21}));
  std::vector<uint8_t> zero_key(5, 0);
  ScrambleWords(zero_key.data(), zero_key.size(), 0);
  EXPECT_EQ(zero_key, bytes) << "key 0 runs as key 1";
}

TEST(ScrambleWords, IsItsOwnInverseForEveryTailLength) {
  for (size_t n = 0; n <= 11; ++n) {
    std::vector<uint8_t> data(n);
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 37 + 1);
    std::vector<uint8_t> copy = data;
    ScrambleWords(copy.data(), n, 0xC0FFEE);
    if (n > 0) {
      EXPECT_NE(copy, data) << n;
    }
    ScrambleWords(copy.data(), n, 0xC0FFEE);
    EXPECT_EQ(copy, data) << n;
  }
}

}  // namespace
}  // namespace qor::util
