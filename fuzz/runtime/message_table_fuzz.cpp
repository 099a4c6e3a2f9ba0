// ".qmsg" message tables through parsing and every look-up, directly and through the
// message manager: every text handed out starts inside the table on a UTF-16 boundary
// and ends with a NUL inside it.
#include <cstring>
#include <memory>

#include "runtime/message/message_manager.h"
#include "runtime/message/message_table.h"
#include "support/fuzz_check.h"

namespace {

using qor::util::MessageTable;

void CheckText(const char16_t* text, const uint8_t* base, uint64_t size) {
  if (text == nullptr) return;
  FUZZ_CHECK(fuzz::Inside(text, 0, base, size));
  const uint64_t at = static_cast<uint64_t>(reinterpret_cast<const uint8_t*>(text) - base);
  FUZZ_CHECK(at % 2 == 0);
  bool terminated = false;
  for (uint64_t i = at; i + 2 <= size; i += 2) {
    if (base[i] == 0 && base[i + 1] == 0) {
      terminated = true;
      break;
    }
  }
  FUZZ_CHECK(terminated);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Controls c(data, size);
  const uint32_t probe = c.Word();
  const uint32_t language = c.Byte() % 16;
  const size_t n = c.rest_size();
  // Tables are read in place from loaded files, which are aligned.
  std::unique_ptr<uint16_t[]> storage(new uint16_t[n / 2 + 1]);
  auto* image = reinterpret_cast<uint8_t*>(storage.get());
  if (n != 0) std::memcpy(image, c.rest(), n);

  MessageTable table;
  if (!MessageTable::Parse(image, n, &table)) {
    qor::util::MessageManager manager(language, nullptr);
    FUZZ_CHECK(!manager.AddTable(image, n));
    FUZZ_CHECK(manager.FindText(probe) == nullptr);
    return 0;
  }
  FUZZ_CHECK(n >= qor::util::kMessageHeaderSize);
  uint32_t count = 0;
  std::memcpy(&count, image + qor::util::kMessageCountOffset, 4);
  for (uint32_t lang = 0; lang < 16; ++lang) {
    const int64_t rank = table.LanguageRank(lang);
    if (rank < 0) continue;
    for (uint32_t m = 0; m < count && m < 32; ++m) {
      const uint32_t texts = table.TextCount(rank, m);
      for (uint32_t i = 0; i < texts && i < 8; ++i) CheckText(table.Text(rank, m, i), image, n);
      FUZZ_CHECK(table.Text(rank, m, texts) == nullptr);
    }
    FUZZ_CHECK(table.Text(rank, count, 0) == nullptr);
    const int64_t found = table.FindMessage(probe);
    FUZZ_CHECK(found >= -1 && found < int64_t{count});
    if (found >= 0) CheckText(table.Text(rank, found, 0), image, n);
  }

  qor::util::MessageManager manager(language, nullptr);
  FUZZ_CHECK(manager.AddTable(image, n));
  const uint32_t texts = manager.GetTextCount(probe);
  for (uint32_t i = 0; i < texts && i < 8; ++i) CheckText(manager.FindText(probe, i), image, n);
  FUZZ_CHECK(manager.GetText(probe, texts) != nullptr);
  manager.RemoveTable(image);
  FUZZ_CHECK(manager.FindText(probe) == nullptr);
  return 0;
}
