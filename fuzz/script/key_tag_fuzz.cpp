// Key-tag expansion of shown texts, which come from message files. A capacity byte, then
// UTF-16 units (little-endian pairs). The output always ends inside its buffer, and a text
// without "<7" comes out as it went in, cut to fit.
#include <cstring>
#include <string>
#include <vector>

#include "formats/qmsg_writer.h"
#include "runtime/memory/allocator.h"
#include "runtime/message/message_manager.h"
#include "runtime/name_hash.h"
#include "script/ui/key_tags.h"
#include "support/fuzz_check.h"
#include "ui/text/text_icon_table.h"
#include "world/action/preload_set.h"

namespace {

// A set binding "jump" and the key 12 to icon texts, and one key-tag group of both.
struct State {
  State() : messages(0, qor::memory::GlobalAllocator()) {
    formats::QmsgWriter writer(1);
    writer.Set(1, 0, {u"[J]"});
    writer.Set(2, 0, {u"<7=jump>"});  // an icon text that looks like a tag stays text
    image = writer.Build();
    messages.AddTable(image.data(), image.size());
    tables.system = &messages;
    const uint32_t jump = qor::util::NameHash("jump");
    const app::system::ButtonIconRow rows[] = {{jump, 0}, {12, 1}};
    const uint32_t words[] = {1, 2};
    app::system::PreloadSet::KeyConfiguration keys{
        words, 2, [](void*, uint32_t kind, uint32_t word) { return kind == 2 ? word : 0u; }, nullptr};
    icons_set.BindButtonGroup(rows, 2, 0, 0, keys, icons);
    groups[0] = {0x4A57BCD9, {jump, 12, 0, jump}};
    set = {&icons_set, groups, 1};
  }
  qor::util::MessageManager messages;
  std::vector<uint8_t> image;
  zk::MessageTables tables;
  qor::gfxt::TextIconTable icons;
  app::system::PreloadSet icons_set;
  app::system::CompositeIconRow groups[1];
  app::system::KeyIconSet set;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static State state;
  fuzz::Controls c(data, size);
  const size_t capacity = size_t(c.Byte()) * 2 + 1;  // 1 to 511 units
  std::u16string in(c.rest_size() / 2, u'\0');
  std::memcpy(in.data(), c.rest(), in.size() * 2);
  in = in.c_str();  // the text ends at its first NUL, as shown texts do
  // Exactly the capacity, so that a write past it is caught.
  std::vector<char16_t> out(capacity, u'\x5A5A');
  app::system::ExpandKeyTags(in.c_str(), out.data(), capacity, state.set, state.tables);
  const size_t length = std::char_traits<char16_t>::length(out.data());
  FUZZ_CHECK(length < capacity);
  if (in.find(u"<7") == std::u16string::npos) {
    FUZZ_CHECK(std::u16string(out.data()) == in.substr(0, capacity - 1));
  }
  return 0;
}
