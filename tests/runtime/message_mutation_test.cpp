// Randomly damaged message tables (fixed seed): each must be refused or answer with
// texts that are terminated inside the table.
#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "formats/qmsg_writer.h"
#include "runtime/archive/byte_order.h"
#include "runtime/archive_test_support.h"
#include "runtime/message/message_manager.h"

namespace qor::util {
namespace {

using testing_images::ExactImage;
using testing_images::Mutate;

volatile size_t g_sink;

TEST(MessageMutation, DamagedTablesFailCleanly) {
  formats::QmsgWriter w(0b100101);
  for (uint32_t id = 0; id < 12; ++id) {
    w.Set(id * 3 + 1, 0, {u"first", u"second"});
    w.Set(id * 3 + 1, 2, {u"x"});
    w.Set(id * 3 + 1, 5, {u"a", u"", u"ccc"});
  }
  const std::vector<std::vector<uint8_t>> fixtures = {w.Build({.version = 3}), w.Build({.version = 1, .sorted = true}),
                                                      w.Build({.version = 4, .sorted = true})};
  std::mt19937 rng(1234);
  int accepted = 0;
  for (int iteration = 0; iteration < 5000; ++iteration) {
    const std::vector<uint8_t> t = Mutate(fixtures[static_cast<size_t>(iteration) % fixtures.size()], rng);
    ExactImage copy(t);
    for (uint32_t language = 0; language < 15; ++language) {
      MessageManager m(language, nullptr);
      if (!m.AddTable(copy.data(), copy.size())) break;
      ++accepted;
      std::vector<uint32_t> ids;
      const bool has_groups = (LoadU32(copy.data() + 12) & 0x3FFFu) != 0;
      const uint32_t n = has_groups ? LoadU32(copy.data() + 8) : 0;
      for (uint32_t i = 0; i < n; ++i) ids.push_back(LoadU32(copy.data() + 24 + i * (copy.data()[16] >= 3 ? 12 : 8)));
      ids.push_back(1);
      for (uint32_t id : ids) {
        const uint32_t count = m.GetTextCount(id);
        for (uint32_t index = 0; index <= count && index < 8; ++index) {
          if (const char16_t* text = m.FindText(id, index)) g_sink = std::u16string_view(text).size();
        }
      }
    }
  }
  EXPECT_GT(accepted, 100);
}

}  // namespace
}  // namespace qor::util
