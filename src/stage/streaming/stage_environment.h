#pragma once
// A chunk's lighting environment: stationary lights, irradiance volumes, post-process
// volumes and reflection captures are shared between the chunks of a zone. Each chunk
// lists the ids it needs in its "/environment.qarc"; the manager keeps one item per id
// with a reference count (the chunks that registered it at level 4), loads its file,
// hands the data to the renderer at the zone's origin once it has loaded, and removes it
// when the last chunk lets go.
//
// "/environment.qarc": four entries, each an id list {4-byte magic, u32 count, u32 ids}
// with the magics "pvlc", "ivlc", "cplc", "ltlc" (post-process volumes, irradiance
// volumes, reflection captures, stationary lights). A list is used only when its magic
// matches and its count is positive; at most (size - 8) / 4 ids are read.
#include <cstdint>

#include "effects_sound/service/id_name_index.h"
#include "engine/assets/asset_base.h"
#include "stage/streaming/stage_field_chunk_locator.h"

namespace app::game {

enum EnvironmentKind : uint32_t {
  kPostProcessVolumeItem = 0,
  kGIVolumeItem = 1,
  kReflectionCaptureItem = 2,
  kStationaryLightItem = 3,
  kEnvironmentKindCount = 4,
};

// Reads id list `entry` of an environment archive; false for a missing entry, a wrong
// magic or a count of 0. `count` is clamped to the ids the entry holds.
bool ReadEnvironmentIdList(const void* archive, uint64_t size, uint32_t entry, const uint32_t** ids, uint32_t* count);

class EnvironmentItem {
 public:
  EnvironmentItem(EnvironmentKind kind, const float origin[3]);
  // Removes the render object and releases the file.
  virtual ~EnvironmentItem();
  EnvironmentItem(const EnvironmentItem&) = delete;
  EnvironmentItem& operator=(const EnvironmentItem&) = delete;

  // Requests "<zone %08x>/<id %08x>.<ext>" in the kind's folder.
  void Load(uint32_t zone_id, uint32_t item_id);
  // Adds the render object from the loaded data (nothing without data).
  void Apply();
  void Remove();

  EnvironmentKind kind() const { return kind_; }
  zk::AssetHandle file() const { return file_; }
  bool applied() const { return render_object_ != nullptr || volume_id_ != 0; }

  EnvironmentItem* previous = nullptr;
  EnvironmentItem* next = nullptr;
  bool pending = false;
  uint32_t references = 1;

 private:
  EnvironmentKind kind_;
  zk::AssetHandle file_ = 0;
  void* render_object_ = nullptr;
  uint32_t volume_id_ = 0;
  float origin_[3];
};

class EnvironmentManager {
 public:
  static constexpr uint32_t kBuckets = 65536;
  static constexpr uint16_t kCapacity = 255;

  EnvironmentManager();
  ~EnvironmentManager();
  EnvironmentManager(const EnvironmentManager&) = delete;
  EnvironmentManager& operator=(const EnvironmentManager&) = delete;

  void RegisterEnvironmentItems(const void* archive, uint64_t size, const float origin[3], uint32_t zone_id);
  void UnregisterEnvironmentItems(const void* archive, uint64_t size);
  // Items whose file is no longer loading get their render object.
  void PollEnvironmentItems();

  // The item of an id, or null.
  EnvironmentItem* Find(EnvironmentKind kind, uint32_t id);
  uint32_t item_count(EnvironmentKind kind) const { return indices_[kind]->used_count(); }
  uint32_t pending_count() const;

 private:
  void Unlink(EnvironmentItem* item);

  app::system::IdNameIndex* indices_[kEnvironmentKindCount] = {};
  EnvironmentItem* pending_head_ = nullptr;
  EnvironmentItem* pending_tail_ = nullptr;
};

// The manager's built-in locator: registers its chunk's environment at level 4,
// unregisters it at levels 3 and 2 (releasing the file at 2).
class StageLocatedEnvironmentItem : public StageFieldChunkLocator {
 public:
  ~StageLocatedEnvironmentItem() override;
  bool StepLevel2() override;
  bool StepLevel3() override;
  bool StepLevel4() override;

  static StageFieldChunkLocator* Create(uint32_t allocator_number);
  bool registered() const { return registered_ != 0; }

 private:
  void UnregisterEnvironment();
  void ReleaseFile();

  zk::AssetHandle file_ = 0;
  uint8_t registered_ = 0;
};

}  // namespace app::game
