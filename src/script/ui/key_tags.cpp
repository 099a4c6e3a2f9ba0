#include "script/ui/key_tags.h"

#include "game_data/database.h"
#include "runtime/util/string_utils.h"
#include "script/ui/ui_manager.h"
#include "world/action/preload_set.h"

namespace app::system {

namespace {

constexpr uint32_t kKeyTagGroups[4] = {0x4A57BCD9u, 0x7BEBAB41u, 0x9E168306u, 0xAFAA949Eu};
constexpr size_t kTagNameMax = 31;

// Appends to the output while it has room; the last unit stays for the terminator.
struct Output {
  char16_t* out;
  size_t capacity;
  size_t n = 0;
  void Put(char16_t c) {
    if (n + 1 < capacity) out[n++] = c;
  }
  void Put(const char16_t* text) {
    for (; text != nullptr && *text != 0; ++text) Put(*text);
  }
  void Put(const char16_t* begin, const char16_t* end) {
    for (; begin != end; ++begin) Put(*begin);
  }
};

const char16_t* SkipSpaces(const char16_t* p) {
  while (*p == u' ') ++p;
  return p;
}

const char16_t* FindClose(const char16_t* p) {
  while (*p != 0 && *p != u'>') ++p;
  return p;
}

}  // namespace

bool FindKeyTagGroup(const KeyIconSet& set, uint32_t id, uint32_t keys[4]) {
  bool is_group = false;
  for (uint32_t group : kKeyTagGroups) is_group = is_group || group == id;
  return is_group && set.groups != nullptr && PreloadSet::GetIconCombination(set.groups, set.group_count, id, keys);
}

uint32_t FindKeyIconMessage(const KeyIconSet& set, uint32_t key) {
  return set.icons != nullptr ? set.icons->FindButtonLabel(key) : 0;
}

void ExpandKeyTags(const char16_t* in, char16_t* out, size_t capacity, const KeyIconSet& set,
                   const zk::MessageTables& tables) {
  if (capacity == 0) return;
  Output o{out, capacity};
  const char16_t* p = in != nullptr ? in : u"";
  while (*p != 0) {
    if (p[0] != u'<' || p[1] != u'7') {
      o.Put(*p++);
      continue;
    }
    const char16_t* tag = p;
    p = SkipSpaces(p + 2);
    if (*p != u'=') {
      // A tag without a name is dropped up to and including its '>'.
      p = FindClose(p);
      if (*p == 0) break;
      ++p;
      continue;
    }
    p = SkipSpaces(p + 1);
    char16_t name[kTagNameMax + 1] = {};
    size_t length = 0;
    for (; *p != 0 && *p != u' ' && *p != u'>'; ++p) {
      if (length < kTagNameMax) name[length++] = *p;
    }
    char narrow[kTagNameMax + 1];
    qor::util::NarrowCopy(narrow, name);
    const uint32_t id = qor::util::ParseNumberOrHash(narrow);
    const char16_t* close = FindClose(p);
    uint32_t keys[4] = {};
    if (FindKeyTagGroup(set, id, keys)) {
      for (uint32_t key : keys) {
        if (key != 0) o.Put(zk::FindMessageText(tables, FindKeyIconMessage(set, key)));
      }
    } else if (const uint32_t message = FindKeyIconMessage(set, id); message != 0) {
      o.Put(zk::FindMessageText(tables, message));
    } else {
      o.Put(tag, *close != 0 ? close + 1 : close);
    }
    if (*close == 0) break;
    p = close + 1;
  }
  out[o.n] = 0;
}

bool TextCallback(ext::ui::TextControl*, char16_t* out, const char16_t* in) {
  const Database* database = UIManager::CurrentDatabase();
  if (database == nullptr || database->GetInputDeviceType() == 0) return false;
  ScriptEngineLink* link = GetScriptEngineLink();
  const KeyIconSet set = link != nullptr ? link->key_icon_set() : KeyIconSet{};
  const zk::MessageTables tables = link != nullptr ? link->message_tables() : zk::MessageTables{};
  ExpandKeyTags(in, out, 512, set, tables);
  return true;
}

}  // namespace app::system
