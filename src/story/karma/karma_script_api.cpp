#include "story/karma/karma_script_api.h"

#include <atomic>

#include "engine/assets/data_path.h"
#include "game_data/addon_lists.h"
#include "game_data/database.h"
#include "runtime/message/message_manager.h"
#include "script/event/script_links.h"
#include "script/system/system_api_targets.h"
#include "script/ui/script_text_pointers.h"
#include "story/karma/pirate_karma_manager.h"

namespace app::game::action {
namespace {

using app::system::Database;
using app::system::EmptyTextValue;
using app::system::MessageTextValue;
using app::system::ScriptDatabase;
using app::system::StoreText;
using Scope = qor::async::ScopedCriticalSection;

std::atomic<PirateKarmaManager*> g_karma{nullptr};
PirateKarmaManager* Karma() { return g_karma.load(std::memory_order_acquire); }

constexpr uint32_t kBuildingAddonListText = 0x2E877CEAu;

bool CategoryOpen(const PirateKarmaManager::Category& c) {
  const Database* db = ScriptDatabase();
  return c.unlock_flag() == 0 || (db != nullptr && db->IsGameFlagSet(c.unlock_flag()));
}

int32_t GetKarmanRank() {
  PirateKarmaManager* k = Karma();
  return k != nullptr ? static_cast<int32_t>(k->overall_karma()) : 0;
}

int32_t GetKarmanCategoryNum() {
  PirateKarmaManager* k = Karma();
  return k != nullptr ? static_cast<int32_t>(k->category_count()) : 0;
}

// The first out is left unwritten; a closed category shows the text of id 0.
bool GetKarmanCategoryInfo(int32_t i, uint32_t*, void* name, bool* named, int32_t* percent, bool* fifth,
                           uint32_t* second) {
  PirateKarmaManager* k = Karma();
  if (k == nullptr || i < 0 || static_cast<uint32_t>(i) >= k->category_count()) return false;
  const PirateKarmaManager::Category& c = k->category(static_cast<uint32_t>(i));
  const bool open = CategoryOpen(c);
  const uint32_t id = open ? c.name_id() : 0;
  StoreText(name, MessageTextValue(id));
  *named = id != 0;
  *percent = static_cast<int32_t>(c.percent);
  *fifth = false;
  *second = open ? c.second_id() : 0;
  return true;
}

const PirateKarmaManager::Category* FindCategory(const PirateKarmaManager* k, uint32_t i) {
  return k != nullptr && i < k->category_count() ? &k->category(i) : nullptr;
}

int32_t GetKarmanItemNum(uint32_t i) {
  const PirateKarmaManager::Category* c = FindCategory(Karma(), i);
  return c != nullptr ? static_cast<int32_t>(c->achievements.size()) : 0;
}

bool GetKarmanItemInfo(uint32_t i, int32_t j, void* text, int32_t* state, int32_t* current, int32_t* target) {
  PirateKarmaManager* k = Karma();
  const PirateKarmaManager::Category* c = FindCategory(k, i);
  if (c == nullptr || j < 0 || static_cast<size_t>(j) >= c->achievements.size()) return false;
  const uint32_t a = c->achievements[static_cast<size_t>(j)];
  const PirateKarmaManager::Achievement& r = k->achievement(a);
  StoreText(text, MessageTextValue(r.message_id()));
  *target = static_cast<int32_t>(r.threshold());
  if (r.unlock_flag == 0 && k->IsSatisfied(a)) {
    *state = k->IsCompleted(a) ? 2 : 1;
    *current = *target;
  } else {
    *state = 0;
    *current = static_cast<int32_t>(k->GetAchievementProgress(i, static_cast<uint32_t>(j)));
  }
  return true;
}

void SetKarmanItemCompleted(uint32_t i) {
  if (PirateKarmaManager* k = Karma()) k->SetCategoryCompleted(i);
}

uint32_t GetPlaylogCategoryCount() { return Database::kPlayLogCategoryCount; }

uint64_t GetPlaylogCategoryText(uint32_t c) { return MessageTextValue(Database::GetPlayLogCategoryTextId(c)); }

uint32_t GetPlaylogCategoryContentsCount(uint32_t c) { return Database::GetPlayLogContentsCount(c); }

uint64_t GetPlaylogCategoryContentsText(uint32_t c, uint32_t i) {
  return MessageTextValue(Database::GetPlayLogContentsTextId(c, i));
}

bool GetPlaylogCategoryContentsValue(uint32_t c, uint32_t i, uint32_t* value, uint32_t* format) {
  const Database* db = ScriptDatabase();
  *value = db != nullptr ? db->GetPlayLogValue(c, i) : 0;
  *format = Database::GetPlayLogValueFormat(c, i);
  return true;
}

template <class F>
void WithAddonList(F use) {
  Database* db = ScriptDatabase();
  if (db == nullptr) return;
  Scope scope(db->addon_lock());
  use(db->addon_information_list());
}

// The list's texts handed to scripts are readable until the list changes.
void BuildDlcInformationList() {
  WithAddonList([](auto& list) {
    app::system::ForgetMessageTexts(&list);
    list.ReleaseAll();
    list.Clear();
  });
}

bool IsBuildDlcInformationListEnd() {
  bool done = false;
  WithAddonList([&](auto& list) {
    app::system::ForgetMessageTexts(&list);  // rows may move while they load
    done = !list.StepLoading();
  });
  return done;
}

uint64_t GetBuildingDlcInformationListText() {
  app::system::ScriptEngineLink* link = app::system::GetScriptEngineLink();
  const qor::util::MessageManager* table = link != nullptr ? link->message_tables().first_set : nullptr;
  const char16_t* text = table != nullptr ? table->GetText(kBuildingAddonListText) : nullptr;
  if (text == nullptr) text = zk::FindMessageText({}, kBuildingAddonListText);
  app::system::NoteMessageText(table, text);
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(text));
}

uint32_t GetDlcInformationCount() {
  uint32_t count = 0;
  WithAddonList([&](auto& list) { count = list.count(); });
  return count;
}

void GetDlcInformation(uint32_t i, void* first, void* second) {
  uint64_t texts[2] = {EmptyTextValue(), EmptyTextValue()};
  WithAddonList([&](auto& list) {
    const app::system::AddonInformationEntry* e = list.Find(i);
    if (e == nullptr) return;
    // The entry's own texts, resolved by the add-on's text source when the row was read.
    for (int k = 0; k < 2; ++k) {
      if (e->text_ids[k] == 0 || e->texts[k].empty()) continue;
      app::system::NoteMessageText(&list, e->texts[k].c_str());
      texts[k] = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(e->texts[k].c_str()));
    }
  });
  StoreText(first, texts[0]);
  StoreText(second, texts[1]);
}

void CleanupDlcInformationList() {
  WithAddonList([](auto& list) {
    app::system::ForgetMessageTexts(&list);
    list.ReleaseAll();
  });
}

}  // namespace

void SetScriptKarmaManager(PirateKarmaManager* manager) { g_karma.store(manager, std::memory_order_release); }
PirateKarmaManager* GetScriptKarmaManager() { return Karma(); }

int RegisterKarmaScriptFunctions(AngelScript::asIScriptEngine* engine) {
  using namespace AngelScript;
  struct Entry {
    const char* declaration;
    asSFuncPtr function;
  };
  const Entry entries[] = {
      {"int get_karman_rank()", asFUNCTION(GetKarmanRank)},
      {"int get_karman_category_num()", asFUNCTION(GetKarmanCategoryNum)},
      {"bool get_karman_category_info(int,uint &out,vptr &out,bool &out,int &out,bool &out,uint &out)",
       asFUNCTION(GetKarmanCategoryInfo)},
      {"int get_karman_item_num(uint)", asFUNCTION(GetKarmanItemNum)},
      {"bool get_karman_item_info(uint,int,vptr &out,int &out,int &out,int &out)", asFUNCTION(GetKarmanItemInfo)},
      {"void set_karman_item_completed(uint)", asFUNCTION(SetKarmanItemCompleted)},
      {"uint get_playlog_category_count()", asFUNCTION(GetPlaylogCategoryCount)},
      {"vptr get_playlog_category_text(uint)", asFUNCTION(GetPlaylogCategoryText)},
      {"uint get_playlog_category_contents_count(uint)", asFUNCTION(GetPlaylogCategoryContentsCount)},
      {"vptr get_playlog_category_contents_text(uint,uint)", asFUNCTION(GetPlaylogCategoryContentsText)},
      {"bool get_playlog_category_contents_value(uint,uint,uint &out,uint &out)",
       asFUNCTION(GetPlaylogCategoryContentsValue)},
      {"void build_dlc_information_list()", asFUNCTION(BuildDlcInformationList)},
      {"bool is_build_dlc_information_list_end()", asFUNCTION(IsBuildDlcInformationListEnd)},
      {"vptr get_building_dlc_information_list_text()", asFUNCTION(GetBuildingDlcInformationListText)},
      {"uint get_dlc_information_count()", asFUNCTION(GetDlcInformationCount)},
      {"void get_dlc_information(uint,vptr &out,vptr &out)", asFUNCTION(GetDlcInformation)},
      {"void clearnup_dlc_information_list()", asFUNCTION(CleanupDlcInformationList)},
  };
  for (const Entry& e : entries)
    if (engine->RegisterGlobalFunction(e.declaration, e.function, asCALL_CDECL) < 0) return -1;
  return 0;
}

}  // namespace app::game::action
