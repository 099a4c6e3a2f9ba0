#include "script/ui/script_text_pointers.h"

#include <map>
#include <mutex>
#include <unordered_map>

#include "world/action/game_data_manager.h"

namespace app::system {

namespace {

struct MessageText {
  const void* owner;
  size_t units;  // readable units, terminator included
};

struct Registry {
  std::mutex lock;
  std::map<uintptr_t, size_t> ranges;  // begin address -> units
  std::unordered_map<uintptr_t, MessageText> messages;
};

Registry& registry() {
  static Registry* r = new Registry;  // lives as long as the program: owners unregister late
  return *r;
}

}  // namespace

void RegisterTextOwner(const char16_t* begin, size_t units) {
  if (begin == nullptr || units == 0) return;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.ranges[reinterpret_cast<uintptr_t>(begin)] = units;
}

void UnregisterTextOwner(const char16_t* begin) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.ranges.erase(reinterpret_cast<uintptr_t>(begin));
}

void NoteMessageText(const void* owner, const char16_t* text) {
  if (text == nullptr) return;
  size_t units = 0;
  while (units + 1 < kScriptTextUnits && text[units] != 0) ++units;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.messages[reinterpret_cast<uintptr_t>(text)] = {owner, units + 1};
}

void ForgetMessageTexts(const void* owner) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (auto it = r.messages.begin(); it != r.messages.end();) {
    it = it->second.owner == owner ? r.messages.erase(it) : std::next(it);
  }
}

bool ReadScriptText(uint64_t value, char16_t out[kScriptTextUnits]) {
  out[0] = 0;
  const uintptr_t address = uintptr_t(value);
  if (address == 0 || address % alignof(char16_t) != 0) return false;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  size_t readable = 0;
  if (auto m = r.messages.find(address); m != r.messages.end()) {
    readable = m->second.units;
  } else if (const GameDataManager* game_data = GameDataManager::Instance();
             game_data != nullptr && game_data->PublishesText(reinterpret_cast<const void*>(address))) {
    readable = kScriptTextUnits;  // a message text the game data publishes now: terminated
  } else {
    auto it = r.ranges.upper_bound(address);
    if (it == r.ranges.begin()) return false;
    --it;
    const uintptr_t end = it->first + it->second * sizeof(char16_t);
    if (address >= end || (address - it->first) % sizeof(char16_t) != 0) return false;
    readable = (end - address) / sizeof(char16_t);
  }
  const auto* text = reinterpret_cast<const char16_t*>(address);
  size_t n = 0;
  while (n + 1 < kScriptTextUnits && n < readable && text[n] != 0) {
    out[n] = text[n];
    ++n;
  }
  out[n] = 0;
  return true;
}

void CopyText(char16_t out[kScriptTextUnits], const char16_t* text) {
  size_t n = 0;
  while (text != nullptr && n + 1 < kScriptTextUnits && text[n] != 0) out[n] = text[n], ++n;
  out[n] = 0;
}

}  // namespace app::system
