#include "story/talk/talk_manager.h"

#include <cstdio>
#include <cstring>

#include "engine/assets/asset_manager.h"
#include "engine/assets/data_path.h"
#include "effects_sound/service/effect_service.h"
#include "engine/core/engine_heaps.h"
#include "game_data/database.h"
#include "runtime/message/language.h"
#include "script/event/script_links.h"
#include "story/talk/talk_file.h"

namespace app::game::action {
namespace {

constexpr char16_t kNotFound[] = u"Not Found";

zk::AssetManager* Assets() { return zk::AssetManager::Instance(); }

constexpr uint32_t kTalkEffectSet = 0x9F24D5BBu;  // the name hash of "talk"

app::system::EffectService* Effects() {
  app::system::ScriptEngineLink* link = app::system::GetScriptEngineLink();
  return link != nullptr ? link->effect_service() : nullptr;
}

app::system::Database* Db() {
  app::system::ScriptEngineLink* link = app::system::GetScriptEngineLink();
  return link != nullptr ? link->database() : nullptr;
}

void Request(zk::AssetHandle* handle, uint32_t folder, const char* name) {
  *handle = 0;
  zk::AssetManager* assets = Assets();
  char path[256];
  if (assets == nullptr || !zk::BuildDataPath(path, sizeof(path), folder, name)) return;
  assets->RequestAsset(handle, path, zk::AllocatorAt(1), 2);
}

bool Loading(zk::AssetHandle handle) {
  zk::AssetManager* assets = Assets();
  return handle != 0 && assets != nullptr && assets->IsAssetLoading(handle);
}

void Release(zk::AssetHandle handle) {
  if (zk::AssetManager* assets = Assets(); assets != nullptr && handle != 0) assets->ReleaseAsset(handle);
}

class ReadHold {
 public:
  explicit ReadHold(zk::ReaderWriterLock& lock) : lock_(lock) { lock_.LockRead(); }
  ~ReadHold() { lock_.UnlockRead(); }

 private:
  zk::ReaderWriterLock& lock_;
};

}  // namespace

app::system::EffectConfigure TalkVoiceOptions() {
  // The service calls the function only with a context: the value itself serves.
  static const uint64_t update_rate = kTalkVoiceUpdateRate;
  return {const_cast<uint64_t*>(&update_rate), [](void* context, app::system::EffectPlayOptions* options) {
            options->player_pool = kTalkVoicePool;
            options->group_mask = *static_cast<const uint64_t*>(context);
          }};
}

uint32_t TalkRequest::SoundBankId() const { return TalkFileView{header, header_size, records}.SoundBankId(); }

TalkManager::TalkManager(uint32_t allocator_index, TalkWorld* world)
    : allocator_index_(allocator_index),
      world_(world != nullptr ? world : &default_world_),
      messages_(qor::util::GetLanguage(), zk::AllocatorAt(allocator_index)),
      mob_talks_(zk::AllocatorAt(0), 8),
      results_(kTalkResultReserve),
      condition_index_(zk::AllocatorAt(allocator_index)) {
  Request(&conditions_handle_, kTalkDataFolder, "conditions.qarc");
}

TalkManager::~TalkManager() {
  {
    WriteHold hold(this);
    for (auto& request : queue_) {
      if (!request->finished) {
        request->cancelled = true;
        request->finished = true;
      }
    }
    flow_state_ = 0;
    // The flow no longer owns the first request: every finished one goes.
    ReapFinishedRequests();
    while (!loaded_.empty()) ReleaseTalk(nullptr, loaded_.front().talk_id, loaded_.front().message_table_id);
    if (app::system::ScriptEngineLink* link = app::system::GetScriptEngineLink()) link->HideCursor(kTalkCursorReason);
    conditions_.Release();
    condition_index_.Release();
    Release(conditions_handle_);
    conditions_handle_ = 0;
  }
}

// ---- loading ----

TalkManager::TalkDataEntry* TalkManager::FindEntry(uint32_t talk_id, uint32_t message_table_id) {
  for (TalkDataEntry& entry : loaded_)
    if (entry.talk_id == talk_id && entry.message_table_id == message_table_id) return &entry;
  return nullptr;
}

void TalkManager::LoadTalk(uint32_t talk_id, uint32_t message_table_id) {
  if (TalkDataEntry* entry = FindEntry(talk_id, message_table_id)) {
    ++entry->references;
    return;
  }
  TalkDataEntry entry{talk_id, message_table_id, 1, 0, nullptr, 0};
  char name[256];
  if (talk_id != 0) {
    std::snprintf(name, sizeof(name), "%08x.bin", talk_id);
    Request(&entry.data, kTalkDataFolder, name);
  }
  std::snprintf(name, sizeof(name), "en_us/%08x.qmsg", message_table_id);
  Request(&entry.message, kTalkMessageFolder, name);
  loaded_.push_back(entry);
}

void TalkManager::ReleaseTalk(TalkRequest* request, uint32_t talk_id, uint32_t message_table_id) {
  TalkDataEntry* entry = FindEntry(talk_id, message_table_id);
  if (entry == nullptr) return;
  --entry->references;
  if (request != nullptr && request->attached) {
    if (request->sound_bank != 0) {
      if (request->sound_bank_registered)
        if (app::system::EffectService* effects = Effects()) effects->UnregisterEffectData(request->SoundBankId(), kTalkEffectSet);
      Release(request->sound_bank);
      request->sound_bank = 0;
      request->sound_bank_registered = false;
    }
    if (zk::AssetManager* assets = Assets()) assets->ReleaseAssetReference(entry->data);
    request->attached = false;
    request->records = TalkRecords{};
    request->header = nullptr;
  }
  if (entry->references != 0) return;
  Release(entry->data);
  if (entry->message != 0) {
    if (entry->message_data != nullptr) {
      messages_.RemoveTable(entry->message_data);
      if (zk::AssetManager* assets = Assets()) assets->ReleaseAssetReference(entry->message);
    }
    Release(entry->message);
  }
  loaded_.erase(loaded_.begin() + (entry - loaded_.data()));
}

void TalkManager::AttachMessageTable(TalkDataEntry* entry) {
  if (entry->message == 0 || entry->message_data != nullptr) return;
  zk::AssetManager* assets = Assets();
  uint64_t size = 0;
  void* data = assets != nullptr ? assets->GetAssetDataAndExtra(&size, entry->message, true) : nullptr;
  if (data == nullptr) {
    Release(entry->message);
    entry->message = 0;
    return;
  }
  entry->message_data = data;
  messages_.AddTable(data, size);
}

void TalkManager::AttachRecords(uint32_t talk_id, TalkRequest* request) {
  TalkDataEntry* entry = nullptr;
  for (TalkDataEntry& e : loaded_)
    if (e.talk_id == talk_id && e.data != 0) entry = &e;
  zk::AssetManager* assets = Assets();
  uint64_t size = 0;
  void* data = entry != nullptr && assets != nullptr ? assets->GetAssetDataAndExtra(&size, entry->data, true) : nullptr;
  TalkFileView file;
  if (data == nullptr || !ReadTalkFile(data, size, &file)) {
    if (data != nullptr) assets->ReleaseAssetReference(entry->data);
    request->active = false;
    request->finished = true;
    return;
  }
  request->header = file.header;
  request->header_size = file.header_size;
  request->records = file.records;
  request->attached = true;
  AttachMessageTable(entry);
}

bool TalkManager::IsTalkLoading(uint32_t talk_id) {
  for (const TalkDataEntry& e : loaded_)
    if (e.talk_id == talk_id && (Loading(e.data) || Loading(e.message))) return true;
  return false;
}

bool TalkManager::AttachConditions(void* image, uint64_t size) {
  WriteHold hold(this);
  conditions_.Release();
  return AttachConditionsImage(image, size);
}

bool TalkManager::AttachConditionsImage(void* image, uint64_t size) {
  conditions_attached_ = image != nullptr && conditions_.Attach(image, size);
  IndexConditions();
  return conditions_attached_;
}

void TalkManager::IndexConditions() {
  condition_index_.Release();
  conditions_indexed_ = false;
  if (!conditions_attached_) return;
  const uint32_t count = conditions_.GetEntryCount();
  if (!condition_index_.Reserve(count)) return;
  for (uint32_t e = 0; e < count; ++e) {
    const uint32_t key = conditions_.GetEntryKey(e);
    if (condition_index_.Find(key) != nullptr) continue;
    // The search's own answer: with duplicate keys or a mis-sorted image it decides
    // which entry (or none) a key finds.
    uint32_t size = 0;
    const auto* data = static_cast<const uint8_t*>(conditions_.FindByKey(key, &size));
    if (condition_index_.Insert(key, ConditionSpan{data, size}) == nullptr) {
      condition_index_.Release();
      return;
    }
  }
  conditions_indexed_ = true;
}

const uint8_t* TalkManager::FindConditions(uint32_t key, uint32_t* size) const {
  if (!conditions_indexed_) return static_cast<const uint8_t*>(conditions_.FindByKey(key, size));
  // The search looks at the top level only, so a key the index lacks finds nothing.
  const ConditionSpan* span = condition_index_.Find(key);
  if (span == nullptr) return nullptr;
  *size = span->size;
  return span->data;
}

// ---- requests ----

uint8_t TalkManager::TalkPriority(uint32_t, bool* found) {
  // The Database keeps no talk-priority list (no table of the game data holds one): every
  // talk has priority 0.
  *found = false;
  return 0;
}

void TalkManager::Cancel(TalkRequest* request) {
  request->cancelled = true;
  if (!request->attached || !request->sound_requested) request->finished = true;
}

uint32_t TalkManager::RequestTalk(uint32_t talk_id, uint32_t talk_type, bool auto_start, uint32_t mode) {
  WriteHold hold(this);
  TalkRequest* first = First();
  if (mode == 0) {
    if (talk_type > 2) {
      mode = 0;
    } else if (first == nullptr) {
      mode = 1;
    } else if (first->type == kAmbientTalk) {
      mode = 2;
    } else if (first->type == kConversation) {
      mode = talk_type == kAmbientTalk ? 3 : 1;
    } else {
      mode = 0;
    }
  } else if (mode == 3 && first == nullptr) {
    mode = 1;
  }
  if (mode == 3) return 0;
  bool queue_finished = false;
  if (mode == 2) {
    bool new_found = false;
    const uint8_t new_priority = talk_type == kAmbientTalk ? TalkPriority(talk_id, &new_found) : 0;
    bool cancelled_any = false;
    for (auto& request : queue_) {
      if (request->finished || request->cancelled || request->type > talk_type) continue;
      if (request->type == kAmbientTalk && talk_type == kAmbientTalk) {
        bool found = false;
        const uint8_t priority = TalkPriority(request->talk_id, &found);
        if (found && priority > new_priority) continue;
      }
      Cancel(request.get());
      cancelled_any = true;
    }
    queue_finished = talk_type == kAmbientTalk && !cancelled_any;
  }
  LoadTalk(talk_id, talk_id);
  auto request = std::make_unique<TalkRequest>();
  request->talk_id = talk_id;
  request->type = talk_type;
  request->mode = mode;
  request->start_requested = auto_start;
  request->awaiting_cut_scene = talk_type == kCutSceneTalk;
  request->request_id = ++next_request_id_ == 0 ? ++next_request_id_ : next_request_id_;
  if (queue_finished) {
    request->cancelled = true;
    request->finished = true;
  }
  const uint32_t id = request->request_id;
  queue_.push_back(std::move(request));
  return id;
}

bool TalkManager::StartTalk(uint32_t talk_id) {
  WriteHold hold(this);
  for (auto& request : queue_) {
    if (request->talk_id == talk_id) {
      request->start_requested = true;
      return request->active;
    }
  }
  return false;
}

void TalkManager::LoadMessageTable(uint32_t message_table_id) {
  WriteHold hold(this);
  LoadTalk(0, message_table_id);
}

void TalkManager::UnloadMessageTable(uint32_t message_table_id) {
  WriteHold hold(this);
  ReleaseTalk(nullptr, 0, message_table_id);
}

void TalkManager::SetMobTalk(uint32_t mob_key, uint32_t group_id) {
  WriteHold hold(this);
  MobTalkEntry fresh{};
  if (MobTalkEntry* entry = mob_talks_.FindOrInsert(mob_key, fresh)) {
    entry->condition = TalkCondition{kTalkMobTalkId, group_id, 0, 1, 1, {0, 0}};
  }
  ++change_counter_;
}

void TalkManager::ClearMobTalk(uint32_t mob_key, uint32_t) {
  WriteHold hold(this);
  if (mob_talks_.Find(mob_key) != nullptr) {
    // Rebuild without the key: the array has no removal of its own.
    const uint32_t index = mob_talks_.LowerBound(mob_key);
    std::vector<MobTalkEntry> rest;
    for (uint32_t i = 0; i < mob_talks_.count(); ++i)
      if (i != index) rest.push_back(mob_talks_[i]);
    mob_talks_.Clear();
    for (uint32_t i = 0; i < rest.size(); ++i) mob_talks_.InsertAt(i, rest[i]);
  }
  ++change_counter_;
}

// ---- per frame ----

void TalkManager::Update() {
  {
    WriteHold hold(this);
    if (!conditions_attached_ && conditions_handle_ != 0 && !Loading(conditions_handle_)) {
      zk::AssetManager* assets = Assets();
      uint64_t size = 0;
      void* data = assets != nullptr ? assets->GetAssetDataAndExtra(&size, conditions_handle_, false) : nullptr;
      if (data != nullptr) AttachConditionsImage(data, size);
      if (!conditions_attached_) {
        // Nothing to attach: give the archive up rather than poll it every frame.
        Release(conditions_handle_);
        conditions_handle_ = 0;
      }
    }
    for (TalkDataEntry& entry : loaded_)
      if (entry.talk_id == 0 && entry.message_data == nullptr && !Loading(entry.message)) AttachMessageTable(&entry);
    PrepareFirstRequest();
  }
  StepTalkFlow();
  {
    WriteHold hold(this);
    ReapFinishedRequests();
  }
  // The record's sound plays once per request of the user interface, as a one-shot voice
  // at the origin, outside the lock.
  bool ready;
  uint32_t sound = 0;
  {
    ReadHold hold(lock_);
    ready = IsMessageReadyLocked();
    if (ready) {
      TalkRequest* first = First();
      sound = first->active ? first->records.Word(first->current, kWordSound) : 0;
    }
  }
  if (ready && sound_requests_ != sounds_played_) {
    if (app::system::EffectService* effects = Effects(); effects != nullptr && sound != 0) {
      app::system::EffectHandle handle{};
      const float origin[3] = {0, 0, 0};
      effects->PlaySoundEvent(handle, 0xFFFFFFFFu, sound, origin, qor::math::Quaternion{0, 0, 0, 1},
                              TalkVoiceOptions());
    }
    sounds_played_ = sound_requests_;
  }
}

void TalkManager::PrepareFirstRequest() {
  TalkRequest* first = First();
  if (first == nullptr || first->active || first->finished) return;
  if (!first->attached) {
    if (IsTalkLoading(first->talk_id)) return;
    AttachRecords(first->talk_id, first);
    if (!first->attached) return;
    if (const uint32_t bank = first->SoundBankId(); bank != 0) {
      char name[32];
      std::snprintf(name, sizeof(name), "%08x.zksnd", bank);
      Request(&first->sound_bank, kTalkSoundFolder, name);
    }
    results_.FindOrInsert(first->talk_id, TalkResultEntry{first->talk_id, first->talk_id, 0, -1});
  }
  if (first->sound_bank != 0) {
    if (Loading(first->sound_bank)) return;
    if (app::system::EffectService* effects = Effects()) {
      zk::AssetManager* assets = Assets();
      effects->RegisterEffectData(first->SoundBankId(), kTalkEffectSet, &first->sound_bank,
                                  assets != nullptr ? assets->GetAssetData(first->sound_bank, false) : nullptr);
    }
    first->sound_bank_registered = true;
  }
  first->active = true;
  ++step_counter_;
}

void TalkManager::ReapFinishedRequests() {
  for (size_t i = 0; i < queue_.size();) {
    TalkRequest* request = queue_[i].get();
    if (!request->finished || (i == 0 && request->type != kAmbientTalk && flow_state_ != 0)) {
      ++i;
      continue;
    }
    if (request->type == kCutSceneTalk && !request->cut_scene_end_posted) {
      if (world_->IsActionWorld() && world_->HasCutScenePlayer()) PostLater(1024, 1, 0, 0);
      request->cut_scene_end_posted = true;
    }
    camera_.ClearSaved();
    RecordTalkResult(request);
    ReleaseTalk(request, request->talk_id, request->talk_id);
    queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(i));
    ++change_counter_;
  }
}

TalkResultEntry* TalkManager::ResultEntry(uint32_t talk_id) { return results_.Find(talk_id); }

void TalkManager::RecordTalkResult(TalkRequest* request) {
  if (request->result_recorded) return;
  request->result_recorded = true;
  request->placeholders = false;
  request->formatted.clear();
  request->has_formatted = false;
  uint32_t result = 0;
  if (!request->cancelled) {
    TalkResultEntry* entry = ResultEntry(request->talk_id);
    if (entry != nullptr) {
      if (request->choice >= 0) entry->choice = static_cast<int8_t>(request->choice);
      result = entry->result;
    }
  }
  if (app::system::Database* db = Db()) db->RecordTalkPlayed(request->talk_id, result);
}

void TalkManager::PostLater(uint32_t kind, uint32_t w0, uint32_t w1, uint32_t w2) {
  posts_.push_back(PendingPost{kind, {w0, w1, w2}});
}

void TalkManager::OnNotification(const app::system::GameWorld::Notification& notification) {
  if (notification.kind == 256) {
    const auto& payload = notification.As<WorldNotificationForUIMessageResult>();
    OnMessageResult(static_cast<int32_t>(payload.result));
  } else if (notification.kind == 2048) {
    WriteHold hold(this);
    if (TalkRequest* first = First(); first != nullptr && first->type == kCutSceneTalk)
      first->awaiting_cut_scene = false;
  }
}

void TalkManager::OnMessageResult(int32_t chosen_index) {
  {
    WriteHold hold(this);
    if (chosen_index >= 0) last_choice_ = chosen_index;
    if (TalkRequest* first = First()) first->sound_requested = false;
  }
  AdvanceTalk();
}

void TalkManager::RequestRecordSound() {
  ReadHold hold(lock_);
  if (TalkRequest* first = First()) first->sound_requested = true;
}

// ---- queries ----

bool TalkManager::IsTalking(uint32_t talk_id) {
  ReadHold hold(lock_);
  for (auto& r : queue_)
    if (r->talk_id == talk_id) return true;
  return false;
}

bool TalkManager::IsTalkActive(uint32_t talk_id) {
  ReadHold hold(lock_);
  for (auto& r : queue_)
    if (r->talk_id == talk_id) return r->active;
  return false;
}

bool TalkManager::HasRequests() {
  ReadHold hold(lock_);
  return !queue_.empty();
}

uint32_t TalkManager::GetCurrentTalkId() {
  ReadHold hold(lock_);
  return queue_.empty() ? 0 : queue_.front()->talk_id;
}

uint32_t TalkManager::GetCurrentTalkType() {
  ReadHold hold(lock_);
  return queue_.empty() ? 0 : queue_.front()->type;
}

bool TalkManager::IsMessageReadyLocked() {
  TalkRequest* f = First();
  return f != nullptr && f->active && f->started && !f->finished && f->records.count != 0 &&
         (f->type == kAmbientTalk || f->presented);
}

bool TalkManager::IsMessageReady() {
  ReadHold hold(lock_);
  return IsMessageReadyLocked();
}

bool TalkManager::IsBusy() {
  ReadHold hold(lock_);
  return IsMessageReadyLocked() || (flow_state_ >= 3 && flow_state_ <= 13);
}

bool TalkManager::IsTalkShown(uint32_t talk_type) {
  ReadHold hold(lock_);
  const TalkRequest* f = First();
  return f != nullptr && f->type == talk_type && f->presented;
}

bool TalkManager::IsStarted() {
  ReadHold hold(lock_);
  return !queue_.empty() && queue_.front()->started;
}

bool TalkManager::IsCancelling() {
  ReadHold hold(lock_);
  TalkRequest* f = First();
  return f != nullptr && f->cancelled && !f->finished;
}

bool TalkManager::IsInTransition() {
  ReadHold hold(lock_);
  TalkRequest* f = First();
  if (f == nullptr || f->type == kAmbientTalk || f->finished) return false;
  bool fading = false;
  if (app::system::ScriptEngineLink* link = app::system::GetScriptEngineLink())
    fading = link->IsFadingToColour(1, 0, 0) || link->IsFadingToClear(1, 0, 0);
  return f->awaiting_cut_scene || (flow_state_ >= 4 && flow_state_ <= 7) || fading || f->menu_mode != 4;
}

uint32_t TalkManager::GetStepCounter() {
  ReadHold hold(lock_);
  TalkRequest* f = First();
  return f != nullptr && !f->finished ? step_counter_ : 0xFFFFFFFFu;
}

uint32_t TalkManager::GetChoiceCount() {
  ReadHold hold(lock_);
  TalkRequest* f = First();
  return f != nullptr ? f->records.ChoiceCount(f->current) : 0;
}

const char16_t* TalkManager::FindTalkText(uint32_t message_id, uint32_t talk_id) {
  for (const TalkDataEntry& e : loaded_)
    if (e.talk_id == talk_id) return messages_.FindText(message_id);
  return nullptr;
}

const char16_t* TalkManager::FindGlobalMessageText(uint32_t message_id) {
  app::system::ScriptEngineLink* link = app::system::GetScriptEngineLink();
  if (link == nullptr) return nullptr;
  const zk::MessageTables tables = link->message_tables();
  for (const qor::util::MessageManager* m : {tables.system, tables.first_set, tables.shared}) {
    if (m == nullptr) continue;
    if (const char16_t* text = m->FindText(message_id)) return text;
  }
  return nullptr;
}

const char16_t* TalkManager::FindMessageText(uint32_t message_id, uint32_t talk_id) {
  ReadHold hold(lock_);
  if (const char16_t* text = FindTalkText(message_id, talk_id)) return text;
  if (const char16_t* text = FindGlobalMessageText(message_id)) return text;
  return kNotFound;
}

const char16_t* TalkManager::GetRecordText(TalkRequest* request) {
  if (!request->active) return nullptr;
  if (request->has_formatted) return request->formatted.c_str();
  const uint32_t id = request->records.Word(request->current, kWordMessage);
  if (const char16_t* text = FindTalkText(id, request->talk_id)) return text;
  if (const char16_t* text = FindGlobalMessageText(id)) return text;
  return kNotFound;
}

const char16_t* TalkManager::GetChoiceText(uint32_t i) {
  ReadHold hold(lock_);
  TalkRequest* f = First();
  if (f == nullptr) return nullptr;
  if (i >= f->records.ChoiceCount(f->current)) return kNotFound;
  const uint32_t id = f->records.Word(f->current, kWordChoiceMessage + 2 * i);
  if (const char16_t* text = FindTalkText(id, f->talk_id)) return text;
  if (const char16_t* text = FindGlobalMessageText(id)) return text;
  return kNotFound;
}

const char16_t* TalkManager::GetCurrentMessageText() {
  ReadHold hold(lock_);
  TalkRequest* f = First();
  return f != nullptr ? GetRecordText(f) : nullptr;
}

const char16_t* TalkManager::GetSpeakerName() {
  ReadHold hold(lock_);
  TalkRequest* f = First();
  if (f == nullptr) return nullptr;
  const uint32_t speaker = f->records.Word(f->current, kWordSpeaker);
  return speaker != 0 ? FindGlobalMessageText(speaker) : nullptr;
}

uint32_t TalkManager::GetWindowStyle() {
  ReadHold hold(lock_);
  TalkRequest* f = First();
  if (f == nullptr || !f->styled_window) return 0;
  return TalkWindowStyle(f->style_key, f->records.Word(f->current, kWordSpeaker));
}

uint32_t TalkManager::GetTalkCounter() {
  ReadHold hold(lock_);
  app::system::Database* db = Db();
  return change_counter_ + (db != nullptr ? db->game_flag_change_count() : 0);
}

uint32_t TalkManager::GetTalkKind(uint32_t talk_id) {
  ReadHold hold(lock_);
  if (!conditions_attached_) return 0;
  for (uint32_t e = 0; e < conditions_.GetEntryCount(); ++e) {
    uint32_t size = 0;
    const auto* data = static_cast<const uint8_t*>(conditions_.GetEntryData(e, &size));
    for (uint32_t i = 0; data != nullptr && i < size / kTalkConditionSize; ++i) {
      TalkCondition c;
      std::memcpy(&c, data + uint64_t{i} * kTalkConditionSize, sizeof(c));
      if (c.talk_id == talk_id) return c.kind;
    }
  }
  return 0;
}

int32_t TalkManager::GetChoiceIndex(uint32_t talk_id) {
  ReadHold hold(lock_);
  const TalkResultEntry* entry = results_.Find(talk_id);
  return entry != nullptr ? entry->choice : -1;
}

uint32_t TalkManager::GetTalkResult(uint32_t talk_id) {
  ReadHold hold(lock_);
  const TalkResultEntry* entry = results_.Find(talk_id);
  return entry != nullptr ? entry->result : 0;
}

const TalkCondition* TalkManager::SelectTalk(uint32_t key1, uint32_t key2, uint32_t kind) {
  ReadHold hold(lock_);
  if (MobTalkEntry* mob = mob_talks_.Find(key1); mob != nullptr && mob->condition.kind == kind) return &mob->condition;
  if (!conditions_attached_) return nullptr;
  // Looked up at the first condition that asks for a flag or a play count.
  app::system::Database* db = nullptr;
  bool db_looked_up = false;
  for (uint32_t key : {key1, key2}) {
    if (key == 0) continue;
    uint32_t size = 0;
    const uint8_t* data = FindConditions(key, &size);
    // The answer points into the archive, so an entry off a 4-byte boundary is bad data.
    if (reinterpret_cast<uintptr_t>(data) % alignof(TalkCondition) != 0) continue;
    for (uint32_t i = 0; data != nullptr && i < size / kTalkConditionSize; ++i) {
      const auto* c = reinterpret_cast<const TalkCondition*>(data + uint64_t{i} * kTalkConditionSize);
      if (c->kind != kind) continue;
      if (!db_looked_up && (c->required_flag != 0 || c->forbidden_flag != 0 || c->repeatable == 0)) {
        db = Db();
        db_looked_up = true;
      }
      if (c->required_flag != 0 && (db == nullptr || !db->IsGameFlagSet(c->required_flag))) continue;
      if (c->forbidden_flag != 0 && db != nullptr && db->IsGameFlagSet(c->forbidden_flag)) continue;
      if (c->repeatable == 0 && db != nullptr && db->GetTalkPlayCount(c->talk_id) != 0) continue;
      return c;
    }
  }
  return nullptr;
}

int32_t TalkManager::last_choice_index() {
  ReadHold hold(lock_);
  return last_choice_;
}

int32_t TalkManager::flow_state() {
  ReadHold hold(lock_);
  return flow_state_;
}

uint32_t TalkManager::LoadedReferenceCount(uint32_t talk_id, uint32_t message_table_id) {
  ReadHold hold(lock_);
  TalkDataEntry* entry = FindEntry(talk_id, message_table_id);
  return entry != nullptr ? entry->references : 0;
}

uint32_t TalkManager::queued_count() {
  ReadHold hold(lock_);
  return static_cast<uint32_t>(queue_.size());
}

TalkCamera TalkManager::camera() {
  ReadHold hold(lock_);
  return camera_;
}

}  // namespace app::game::action
