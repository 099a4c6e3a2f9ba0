#pragma once
// The talks of the action world: loads each talk's file and message table, queues the
// requests, runs the first one through the talk flow, records finished talks' results in
// the Database and answers the queries of scripts, characters and the user interface.
// Everything is guarded by one reader-writer lock; notifications the flow raises are
// collected under it and posted through the world after it is released.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset_base.h"
#include "engine/util/reader_writer_lock.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/message/message_manager.h"
#include "runtime/util/hash_table.h"
#include "story/talk/talk_camera.h"
#include "story/talk/talk_record.h"
#include "story/talk/talk_result_table.h"
#include "story/talk/talk_world.h"
#include "world/game_world/game_world.h"
#include "world/game_world/keyed_record_array.h"
#include "world/game_world/world_notifications.h"

namespace app::system {
class Database;
class ScriptEngineLink;
struct EffectConfigure;
}  // namespace app::system

namespace app::game::action {

inline constexpr uint32_t kTalkDataFolder = 42;     // "event/talk"
inline constexpr uint32_t kTalkMessageFolder = 43;  // "event/talk_message"
inline constexpr uint32_t kTalkSoundFolder = 4;     // "sounds"
inline constexpr uint32_t kTalkResultReserve = 16384;
inline constexpr uint32_t kTalkCursorReason = 4;  // the bit of the engine's cursor request word

enum TalkType : uint32_t { kAmbientTalk = 0, kConversation = 1, kCutSceneTalk = 2 };

struct TalkRequest {
  uint32_t talk_id = 0;
  const uint8_t* header = nullptr;
  uint32_t header_size = 0;
  TalkRecords records;
  bool attached = false;  // records taken from the talk data (with a reference)
  uint32_t current = 0;
  uint32_t request_id = 0;
  zk::AssetHandle sound_bank = 0;
  int32_t choice = -1;
  uint32_t shake_fade = 0;
  uint32_t style_key = 0;
  uint32_t type = 0;
  uint32_t mode = 0;
  uint32_t menu_mode = 4;
  bool active = false;
  bool start_requested = false;
  bool started = false;
  bool presented = false;
  bool camera_pushed = false;
  bool finished = false;
  bool cancelled = false;
  bool endless_shake = false;
  bool sound_bank_registered = false;
  bool styled_window = false;
  bool result_recorded = false;
  bool cut_scene_end_posted = false;
  bool sound_requested = false;
  bool sound_request_seen = false;
  bool placeholders = false;
  std::u16string formatted;
  bool has_formatted = false;
  bool awaiting_cut_scene = false;

  uint32_t SoundBankId() const;
};

// The instance options of a record's voice: a one-shot (player pool 2) whose 64-bit
// update-rate value is high word 4, low word 0xC0000000; its bit 31 is the talk's effect
// group, which the talk's end stops.
inline constexpr uint64_t kTalkVoiceUpdateRate = (uint64_t{4} << 32) | 0xC0000000u;
inline constexpr uint32_t kTalkVoicePool = 2;
app::system::EffectConfigure TalkVoiceOptions();

struct MobTalkEntry {
  uint32_t id;
  TalkCondition condition;
};

class TalkManager : public app::system::GameWorld::Observer {
 public:
  // `world` (not owned) may be null: the talks then run as outside the action world.
  explicit TalkManager(uint32_t allocator_index = 1, TalkWorld* world = nullptr);
  // The world the talks act on (null: none).
  TalkWorld* world() const { return world_; }
  ~TalkManager() override;
  TalkManager(const TalkManager&) = delete;
  TalkManager& operator=(const TalkManager&) = delete;

  bool AcceptsNotification(uint32_t kind) override { return kind == 256 || kind == 2048; }
  void OnNotification(const app::system::GameWorld::Notification& notification) override;

  // Requests (write lock).
  uint32_t RequestTalk(uint32_t talk_id, uint32_t talk_type, bool auto_start, uint32_t mode);
  bool StartTalk(uint32_t talk_id);
  void LoadMessageTable(uint32_t message_table_id);
  void UnloadMessageTable(uint32_t message_table_id);
  void SetMobTalk(uint32_t mob_key, uint32_t group_id);
  void ClearMobTalk(uint32_t mob_key, uint32_t ignored);

  void Update();
  // Flow (each takes the write lock).
  void StepTalkFlow();
  void AdvanceTalk();
  void RequestRecordSound();
  // The UI's message result: a chosen index of 0 or more is stored, then the talk advances.
  void OnMessageResult(int32_t chosen_index);

  // Queries (read lock).
  bool IsTalking(uint32_t talk_id);
  bool IsTalkActive(uint32_t talk_id);
  bool HasRequests();
  uint32_t GetCurrentTalkId();
  uint32_t GetCurrentTalkType();
  bool IsMessageReady();
  bool IsBusy();
  // The first queued talk is of `talk_type` and has been presented (its shown flag).
  bool IsTalkShown(uint32_t talk_type);
  bool IsStarted();
  bool IsCancelling();
  bool IsInTransition();
  uint32_t GetStepCounter();  // 0xFFFFFFFF while none runs
  uint32_t GetChoiceCount();
  const char16_t* GetChoiceText(uint32_t i);
  const char16_t* GetCurrentMessageText();
  const char16_t* GetSpeakerName();
  // Read by no running screen: the talk screen's script has no function that asks for it.
  uint32_t GetWindowStyle();
  const char16_t* FindMessageText(uint32_t message_id, uint32_t talk_id);
  uint32_t GetTalkCounter();
  uint32_t GetTalkKind(uint32_t talk_id);
  int32_t GetChoiceIndex(uint32_t talk_id);
  uint32_t GetTalkResult(uint32_t talk_id);
  // The crowd controllers' offered (key1, 0, 1) and partner (0, key2, 0) talks.
  const TalkCondition* SelectTalk(uint32_t key1, uint32_t key2, uint32_t kind);
  int32_t last_choice_index();
  int32_t flow_state();
  // Diagnostics and tests: the reference count of the loaded entry, 0 when absent.
  uint32_t LoadedReferenceCount(uint32_t talk_id, uint32_t message_table_id);
  uint32_t queued_count();
  // The talk camera's state (under the read lock for a consistent copy).
  TalkCamera camera();

  // Attaches a conditions archive image directly (tests, tools); the image must outlive it.
  bool AttachConditions(void* image, uint64_t size);

 private:
  struct TalkDataEntry {
    uint32_t talk_id;
    uint32_t message_table_id;
    uint32_t references;
    zk::AssetHandle data;
    const void* message_data;
    zk::AssetHandle message;
  };
  struct PendingPost {
    uint32_t kind;
    uint32_t words[3];
  };
  // The write lock; the outermost release posts the notifications collected under it.
  class WriteHold {
   public:
    explicit WriteHold(TalkManager* manager) : manager_(manager) {
      manager_->lock_.LockWrite();
      ++manager_->write_depth_;
    }
    ~WriteHold() {
      std::vector<PendingPost> posts;
      if (--manager_->write_depth_ == 0) posts.swap(manager_->posts_);
      manager_->lock_.UnlockWrite();
      for (const PendingPost& post : posts) manager_->world_->PostNotification(post.kind, post.words);
    }
    WriteHold(const WriteHold&) = delete;
    WriteHold& operator=(const WriteHold&) = delete;

   private:
    TalkManager* manager_;
  };

  TalkRequest* First() { return queue_.empty() ? nullptr : queue_.front().get(); }
  TalkDataEntry* FindEntry(uint32_t talk_id, uint32_t message_table_id);
  void LoadTalk(uint32_t talk_id, uint32_t message_table_id);
  void ReleaseTalk(TalkRequest* request, uint32_t talk_id, uint32_t message_table_id);
  void AttachMessageTable(TalkDataEntry* entry);
  void AttachRecords(uint32_t talk_id, TalkRequest* request);
  bool IsTalkLoading(uint32_t talk_id);
  void PrepareFirstRequest();
  void ReapFinishedRequests();
  void RecordTalkResult(TalkRequest* request);
  TalkResultEntry* ResultEntry(uint32_t talk_id);
  void Cancel(TalkRequest* request);
  uint8_t TalkPriority(uint32_t talk_id, bool* found);
  // Attaches the conditions archive and indexes it; false (nothing attached) for a bad image.
  bool AttachConditionsImage(void* image, uint64_t size);
  void IndexConditions();
  // The conditions stored under `key`, as the archive's own key search answers.
  const uint8_t* FindConditions(uint32_t key, uint32_t* size) const;
  bool IsMessageReadyLocked();
  const char16_t* FindTalkText(uint32_t message_id, uint32_t talk_id);
  const char16_t* FindGlobalMessageText(uint32_t message_id);
  const char16_t* GetRecordText(TalkRequest* request);
  void PostLater(uint32_t kind, uint32_t w0, uint32_t w1, uint32_t w2);
  void FlushPosts();

  // Flow (talk_flow.cpp).
  void ExecuteTalkCommand(TalkRequest* request);
  bool RunCommand(TalkRequest* request, bool* stop);
  void JumpToLabel(TalkRequest* request, uint32_t slot);
  void MoveCursor(TalkRequest* request);
  void FormatPlaceholders(TalkRequest* request);
  void StepAmbient(TalkRequest* first);
  void StepStates(TalkRequest* first);
  bool IsConversationInWorld(const TalkRequest* request);
  void TakeControl(TalkRequest* request);
  void EndControl();
  bool RestoreParticipants(TalkRequest* request);
  // False when no shot could be framed (no action world or no camera on view 0).
  bool ComposeShot();

  uint32_t allocator_index_;
  TalkWorld default_world_;
  TalkWorld* world_;
  std::vector<std::unique_ptr<TalkRequest>> queue_;
  int32_t last_choice_ = 0;
  uint32_t step_counter_ = 0;
  uint32_t sound_requests_ = 0;
  uint32_t sounds_played_ = 0;
  std::vector<TalkDataEntry> loaded_;
  qor::util::MessageManager messages_;
  app::system::KeyedRecordArray<MobTalkEntry> mob_talks_;
  TalkResultTable results_;
  zk::AssetHandle conditions_handle_ = 0;
  bool conditions_attached_ = false;
  qor::util::ArchiveReader conditions_;
  // The archive's key search answered ahead for each key of its top level, so a selection
  // costs one hash probe. Not indexed (no memory for it): the search answers.
  struct ConditionSpan {
    const uint8_t* data;
    uint32_t size;
  };
  qor::util::HashTable<ConditionSpan> condition_index_;
  bool conditions_indexed_ = false;
  uint32_t change_counter_ = 0;
  // Request ids come from a counter of our own (never 0) in place of an id table: nothing
  // looks a request up by its id.
  uint32_t next_request_id_ = 0;
  zk::ReaderWriterLock lock_;
  int32_t flow_state_ = 0;
  uint32_t frame_wait_ = 0;
  TalkCamera camera_;
  std::vector<PendingPost> posts_;
  uint32_t write_depth_ = 0;
};

}  // namespace app::game::action
