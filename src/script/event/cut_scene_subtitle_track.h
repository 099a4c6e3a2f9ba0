#pragma once
// A subtitle track: plays ".csbt" subtitle data (an archive of a header and a nested
// stream of subtitle records) and keeps the text that should be on screen, counting
// every change so that the user interface can notice it. The cut-scene player feeds it
// the subtitle data of each cut; the script system plays the entries of a movie's
// subtitle archive one after the other. One lock guards the track; it is taken inside
// the cut-scene player's lock, never around it.
#include <cstdint>

#include "engine/assets/asset_base.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/async/critical_section.h"
#include "script/event/cut_stream.h"

namespace app::system::script {

inline constexpr uint32_t kSubtitleHeaderKey = 0xF1ED22E9u;
inline constexpr uint32_t kSubtitleStreamKey = 0xA739C986u;
inline constexpr uint32_t kCutStreamArchiveId = 0x861A9832u;
inline constexpr uint32_t kSubtitleKindA = 0x3C6DC39Au;
inline constexpr uint32_t kSubtitleKindB = 0xAAFAD1B0u;
inline constexpr float kCutFrameSeconds = 0.016666666f;

class CutSceneSubtitleTrack {
 public:
  // With a handle: the archive's data is taken and `initial_id` opened. Auto-advance is on
  // when `initial_id` is 0 (the archive's entries play in turn).
  CutSceneSubtitleTrack(uint32_t allocator_index, zk::AssetHandle handle, uint32_t initial_id);
  ~CutSceneSubtitleTrack();
  CutSceneSubtitleTrack(const CutSceneSubtitleTrack&) = delete;
  CutSceneSubtitleTrack& operator=(const CutSceneSubtitleTrack&) = delete;

  // Takes a reference on the asset's data (handle 0 when it has none).
  void SetArchive(zk::AssetHandle handle);
  // One subtitle data image used in place of the archive (not owned).
  void SetData(const void* image, uint64_t size);
  // Forgets the data; with `count` a shown text is hidden too, counting the change.
  void ClearTrack(bool count);
  // Opens the data of `id` (".csbt" entry of the archive), or with id 0 the archive's
  // entry at the entry index; the direct data when set.
  void OpenSubtitleData(uint32_t id);
  void AdvanceSubtitles(float dt);
  void Rewind();
  bool HasNextEntry();
  void OpenNextEntry();

  const char16_t* GetSubtitleText();
  uint32_t GetSubtitleChangeCounter();
  const char16_t* GetSubtitleSecondText();
  // A record is still to run (the player's end test).
  bool HasPendingRecords();

  // For tests and diagnostics.
  float time();
  float length();
  float total_time();
  zk::AssetHandle handle();
  qor::async::CriticalSection& lock() { return lock_; }

 private:
  // Frees the archive's data and forgets the stream; the text is left as it is.
  void ReleaseData();
  // Hides a shown text, counting the change.
  void ClearText();
  void ClearStream();
  void RunRecords(float ratio);

  uint32_t allocator_index_;
  zk::AssetHandle handle_ = 0;
  qor::util::ArchiveReader archive_;
  const uint8_t* direct_ = nullptr;
  uint64_t direct_size_ = 0;
  uint32_t id_ = 0;
  uint32_t entry_index_ = 0;
  float time_ = 0.0f;
  float length_ = 0.0f;
  float total_ = 0.0f;
  bool has_header_ = false;
  CutStream stream_;
  uint64_t cursor_ = 0;
  bool has_cursor_ = false;
  uint32_t changes_ = 0;
  const char16_t* text_ = nullptr;
  const char16_t* second_text_ = nullptr;
  uint8_t auto_advance_ = 0;
  // Own the unpacked images the stream points into.
  qor::util::ArchiveReader outer_;
  qor::util::ArchiveReader inner_;
  qor::async::CriticalSection lock_{4000};
};

// The text of a subtitle message: the story's talk texts when its services are installed, else
// the engine's three message tables; null when none holds it.
const char16_t* FindSubtitleText(uint32_t message_id);

}  // namespace app::system::script
