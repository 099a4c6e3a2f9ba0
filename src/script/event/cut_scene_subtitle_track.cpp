#include "script/event/cut_scene_subtitle_track.h"

#include <cstring>

#include "engine/assets/asset_manager.h"
#include "engine/assets/data_path.h"
#include "engine/core/engine_heaps.h"
#include "runtime/message/message_manager.h"
#include "runtime/name_hash.h"
#include "script/event/script_links.h"
#include "script/event/script_system.h"
#include "world/game_world/game_event_holder.h"

namespace app::system::script {

using Scope = qor::async::ScopedCriticalSection;

const char16_t* FindSubtitleText(uint32_t message_id) {
  if (ScriptStoryServices* story = GetScriptStoryServices()) {
    if (const char16_t* text = story->FindMessageText(message_id)) return text;
  }
  ScriptEngineLink* engine = GetScriptEngineLink();
  if (engine == nullptr) return nullptr;
  const zk::MessageTables tables = engine->message_tables();
  for (const qor::util::MessageManager* table : {tables.system, tables.first_set, tables.shared}) {
    if (table == nullptr) continue;
    if (const char16_t* text = table->FindText(message_id)) return text;
  }
  return nullptr;
}

CutSceneSubtitleTrack::CutSceneSubtitleTrack(uint32_t allocator_index, zk::AssetHandle handle, uint32_t initial_id)
    : allocator_index_(allocator_index), auto_advance_(initial_id == 0 ? 1 : 0) {
  if (handle != 0) {
    SetArchive(handle);
    OpenSubtitleData(initial_id);
  }
}

CutSceneSubtitleTrack::~CutSceneSubtitleTrack() { ClearTrack(true); }

void CutSceneSubtitleTrack::ClearStream() {
  direct_ = nullptr;
  direct_size_ = 0;
  has_header_ = false;
  stream_ = {};
  has_cursor_ = false;
  cursor_ = 0;
  time_ = 0.0f;
  length_ = 0.0f;
}

void CutSceneSubtitleTrack::ReleaseData() {
  inner_.Release();
  outer_.Release();
  archive_.Release();
  if (handle_ != 0) {
    if (zk::AssetManager* assets = zk::AssetManager::Instance()) assets->ReleaseAssetReference(handle_);
    handle_ = 0;
  }
  ClearStream();
}

void CutSceneSubtitleTrack::ClearText() {
  if (text_ == nullptr) return;
  text_ = nullptr;
  ++changes_;
}

void CutSceneSubtitleTrack::SetArchive(zk::AssetHandle handle) {
  Scope hold(lock_);
  if (handle_ != 0) {
    ReleaseData();
    ClearText();
  }
  zk::AssetManager* assets = zk::AssetManager::Instance();
  uint64_t size = 0;
  void* data = assets != nullptr && handle != 0 ? assets->GetAssetDataAndExtra(&size, handle, true) : nullptr;
  if (data == nullptr) return;
  handle_ = handle;
  archive_.Attach(data, size);
}

void CutSceneSubtitleTrack::SetData(const void* image, uint64_t size) {
  Scope hold(lock_);
  if (handle_ != 0) {
    ReleaseData();
    ClearText();
  }
  direct_ = static_cast<const uint8_t*>(image);
  direct_size_ = image != nullptr ? size : 0;
}

// Without `count` the shown text stays: every change of the text is counted, so that a
// reader watching the counter never misses one (the cut-scene player clears its track this
// way between cuts, and a line running over a cut keeps showing until a record ends it).
void CutSceneSubtitleTrack::ClearTrack(bool count) {
  Scope hold(lock_);
  ReleaseData();
  if (count) ClearText();
}

void CutSceneSubtitleTrack::OpenSubtitleData(uint32_t id) {
  Scope hold(lock_);
  if (direct_ == nullptr && handle_ == 0) return;
  id_ = id;
  const uint8_t* image = direct_;
  uint64_t image_size = direct_size_;
  if (image == nullptr) {
    uint32_t size = 0;
    void* data = nullptr;
    if (id != 0) {
      data = archive_.FindById(qor::util::NameHashContinue(".csbt", id), &size);
    } else if (entry_index_ < archive_.GetEntryCount()) {
      data = archive_.GetEntryData(entry_index_, &size);
    } else {
      has_header_ = false;
      stream_ = {};
      has_cursor_ = false;
      time_ = 0.0f;
      length_ = 0.0f;
      return;
    }
    image = static_cast<const uint8_t*>(data);
    image_size = size;
  }
  inner_.Release();
  outer_.Release();
  has_header_ = false;
  stream_ = {};
  has_cursor_ = false;
  if (image == nullptr) return;
  qor::util::ArchiveReader data;
  if (!data.Attach(const_cast<uint8_t*>(image), image_size)) return;
  uint32_t header_size = 0;
  const auto* header = static_cast<const uint8_t*>(data.FindByKey(kSubtitleHeaderKey, &header_size));
  uint32_t nested_size = 0;
  void* nested = data.FindByKey(kSubtitleStreamKey, &nested_size);
  qor::memory::AllocatorBase* allocator = zk::AllocatorAt(allocator_index_);
  if (header == nullptr || header_size < 12 || nested == nullptr || !outer_.Open(nested, nested_size, allocator))
    return;
  uint32_t inner_size = 0;
  void* inner = outer_.FindById(kCutStreamArchiveId, &inner_size);
  if (inner == nullptr || !inner_.Open(inner, inner_size, allocator) || inner_.GetEntryCount() == 0) return;
  uint32_t stream_size = 0;
  void* stream = inner_.GetEntryData(0, &stream_size);
  if (stream == nullptr) return;
  float frames;
  std::memcpy(&frames, header + 8, sizeof(frames));
  has_header_ = true;
  stream_ = {static_cast<const uint8_t*>(stream), stream_size};
  time_ = 0.0f;
  length_ = frames * kCutFrameSeconds;
  cursor_ = kCutStreamPrefix;
  has_cursor_ = true;
}

void CutSceneSubtitleTrack::RunRecords(float ratio) {
  CutRecord record;
  while (PeekCutRecord(stream_, cursor_, &record) && record.time < ratio) {
    if (record.kind == kSubtitleKindA || record.kind == kSubtitleKindB) {
      text_ = CutPayloadByte(record, 4) == 0 ? nullptr : FindSubtitleText(CutPayloadWord(record, 0));
      ++changes_;
    }
    cursor_ += kCutRecordHead + record.size;
  }
}

void CutSceneSubtitleTrack::AdvanceSubtitles(float dt) {
  Scope hold(lock_);
  if (!has_cursor_) return;
  time_ += dt;
  total_ += dt;
  RunRecords(time_ / length_);
  CutRecord record;
  if (!PeekCutRecord(stream_, cursor_, &record) && time_ >= length_ && id_ == 0 && auto_advance_ != 0 &&
      HasNextEntry()) {
    ++entry_index_;
    OpenNextEntry();
  }
}

void CutSceneSubtitleTrack::Rewind() {
  Scope hold(lock_);
  if (!has_cursor_) return;
  total_ -= time_;
  time_ = 0.0f;
  cursor_ = kCutStreamPrefix;
}

bool CutSceneSubtitleTrack::HasNextEntry() {
  Scope hold(lock_);
  return handle_ != 0 && uint64_t{entry_index_} + 1 < archive_.GetEntryCount();
}

void CutSceneSubtitleTrack::OpenNextEntry() {
  Scope hold(lock_);
  if (length_ > time_) total_ += length_ - time_;
  OpenSubtitleData(0);
}

const char16_t* CutSceneSubtitleTrack::GetSubtitleText() {
  Scope hold(lock_);
  return text_;
}
uint32_t CutSceneSubtitleTrack::GetSubtitleChangeCounter() {
  Scope hold(lock_);
  return changes_;
}
const char16_t* CutSceneSubtitleTrack::GetSubtitleSecondText() {
  Scope hold(lock_);
  return second_text_;
}
bool CutSceneSubtitleTrack::HasPendingRecords() {
  Scope hold(lock_);
  CutRecord record;
  return has_cursor_ && PeekCutRecord(stream_, cursor_, &record);
}
float CutSceneSubtitleTrack::time() {
  Scope hold(lock_);
  return time_;
}
float CutSceneSubtitleTrack::length() {
  Scope hold(lock_);
  return length_;
}
float CutSceneSubtitleTrack::total_time() {
  Scope hold(lock_);
  return total_;
}
zk::AssetHandle CutSceneSubtitleTrack::handle() {
  Scope hold(lock_);
  return handle_;
}

}  // namespace app::system::script
