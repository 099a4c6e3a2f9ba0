// The action text's transition operands: the argument block the writer builds for a
// condition, as the state machine's image reader takes it, and the operands it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "characters/character_files.h"
#include "entity/core/estm_image.h"
#include "formats/character_action_writer.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/name_hash.h"

namespace {

const std::string kHead = "argument behavior\nstate 1 A initial\nstate 2 B\n";
bool NoFiles(const std::string&, std::string*) { return false; }

TEST(CharacterActionText, ConditionOperandsMakeTheArgumentBlock) {
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(formats::CompileCharacterAction(
      kHead + "next 1 2 behavior X u8:1 u16:258 hash:FRONT f32:0.5 later\nnext 1 2 behavior X u8:0\n", NoFiles, &out,
      &error))
      << error;
  qor::util::ArchiveReader archive;
  ASSERT_TRUE(archive.Open(out.data(), out.size()));
  uint32_t size = 0;
  void* machine = archive.FindById(app::actor::CharacterFiles::kStateMachine, &size);
  ASSERT_NE(machine, nullptr);
  core::EstmImage image;
  ASSERT_TRUE(image.Load(machine, size));
  namespace e = core::estm;
  const uint8_t* first = e::Transitions(image.Record(0));
  EXPECT_EQ(e::TransitionFlags(first) & 15, 3) << "later";
  ASSERT_EQ(e::ConditionCount(first), 1u);
  const uint8_t* c = first + core::kEstmTransitionHead;
  EXPECT_EQ(e::ConditionHash(c), qor::util::NameHash("X"));
  std::vector<uint8_t> expected = {1, 0x02, 0x01};
  const uint32_t front = qor::util::NameHash("FRONT");
  const float half = 0.5f;
  for (int b = 0; b < 4; ++b) expected.push_back(static_cast<uint8_t>(front >> (8 * b)));
  uint32_t bits = 0;
  std::memcpy(&bits, &half, 4);
  for (int b = 0; b < 4; ++b) expected.push_back(static_cast<uint8_t>(bits >> (8 * b)));
  ASSERT_EQ(e::ConditionDataSize(c), expected.size());
  EXPECT_EQ(std::vector<uint8_t>(c + core::kEstmConditionHead, c + core::kEstmConditionHead + expected.size()),
            expected);
  // The machine caches answers by hash and value: the same condition with another block
  // must not share the first one's answer.
  const uint8_t* second = e::NextTransition(first);
  EXPECT_EQ(e::TransitionFlags(second) & 15, 1);
  const uint8_t* c2 = second + core::kEstmTransitionHead;
  EXPECT_EQ(e::ConditionDataSize(c2), 1u);
  EXPECT_NE(e::ConditionArgumentValue(c), e::ConditionArgumentValue(c2));
}

TEST(CharacterActionText, ABadOperandFailsWithItsLine) {
  for (const char* operand : {"u16:70000", "u8:256", "u8:x", "f32:1.5x", "bogus"}) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(formats::CompileCharacterAction(kHead + "next 1 2 behavior X " + operand + "\n", NoFiles, &out,
                                                 &error))
        << operand;
    EXPECT_EQ(error, std::string("line 4: bad operand ") + operand);
  }
}

}  // namespace
