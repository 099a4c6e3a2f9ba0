#include "stage/streaming/stage_field_zone.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "stage/streaming/stage_assets.h"
#include "stage/streaming/stage_field.h"
#include "stage/streaming/stage_manager.h"

namespace app::game {

void SetStageZoneExtra(zk::FieldZoneDescription* description, const StageZoneExtra* extra) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(extra);
  const uint64_t wide = address;
  std::memcpy(description->header, &wide, 8);
  std::memcpy(description->header + 8, &kStageZoneTag, 4);
}

void ArchiveCountTable::Attach(const void* image, uint64_t size) {
  Clear();
  if (image == nullptr || size < kHeaderSize) return;
  const auto* p = static_cast<const uint8_t*>(image);
  const uint64_t entries = uint64_t{p[4]} * p[5] * p[6] * p[7];
  if (size - kHeaderSize < entries * 2) return;  // the counts would run past the image
  std::memcpy(dims_, p + 4, 4);
  counts_ = p + kHeaderSize;
}

uint16_t ArchiveCountTable::Count(const uint32_t cell[3], uint32_t family) const {
  if (counts_ == nullptr) return 0;
  if (cell[0] >= dims_[0] || cell[1] >= dims_[1] || cell[2] >= dims_[2] || family >= dims_[3]) return 0;
  const uint64_t index = ((uint64_t{cell[0]} * dims_[1] + cell[1]) * dims_[2] + cell[2]) * dims_[3] + family;
  return static_cast<uint16_t>(counts_[2 * index] | counts_[2 * index + 1] << 8);
}

StageFieldZone::StageFieldZone(zk::Field* field, const zk::FieldZoneDescription& d,
                               qor::memory::AllocatorBase* allocator)
    : zk::FieldZone(field, d, allocator) {
  uint32_t tag = 0;
  std::memcpy(&tag, d.header + 8, 4);
  if (tag == kStageZoneTag) {
    uint64_t wide = 0;
    std::memcpy(&wide, d.header, 8);
    if (const auto* extra = reinterpret_cast<const StageZoneExtra*>(static_cast<uintptr_t>(wide))) {
      for (int a = 0; a < 3; ++a) cells_[a] = extra->cells[a];
    }
  }
  for (int a = 0; a < 3; ++a) origin_[a] = static_cast<float>(d.centre[a]);
  std::snprintf(name_, sizeof(name_), "%08" PRIx32, d.zone_id);
  name_length_ = static_cast<uint32_t>(std::strlen(name_));
}

StageFieldZone::~StageFieldZone() {
  distant_mesh_.Destroy();
  ReleaseStageFile(distant_mesh_asset_);
  ReleaseStageFile(counts_asset_);
}

StageManager* StageFieldZone::manager() const { return static_cast<StageField*>(field())->manager(); }

uint32_t StageFieldZone::MakeChunkDirectoryName(char* out, const uint32_t cell[3]) const {
  int n = std::snprintf(out, 10, "%s/", name_);
  for (int a = 0; a < 3; ++a) {
    const int64_t offset = int64_t{cell[a]} - int64_t{chunk_count()[a] / 2};
    const int64_t magnitude = offset < 0 ? -offset : offset;
    n += std::snprintf(out + n, 6, "%c%04d", offset < 0 ? 'm' : 'p', static_cast<int>(magnitude % 10000));
  }
  return static_cast<uint32_t>(n) + 1;
}

bool StageFieldZone::LoadDistantMesh() {
  if (distant_mesh_.exists()) return true;
  if (!distant_mesh_requested_) {
    char name[256];
    std::snprintf(name, sizeof(name), "%s/distant/distant.cmsh", name_);
    distant_mesh_asset_ = RequestStageFile(kFolderFieldFigure, name, 2);
    distant_mesh_requested_ = true;
    return distant_mesh_asset_ == 0;
  }
  if (distant_mesh_asset_ == 0) return true;
  if (IsStageFileLoading(distant_mesh_asset_)) return false;
  uint64_t size = 0;
  const void* data = GetStageFileData(distant_mesh_asset_, &size);
  if (data != nullptr && size != 0) distant_mesh_.Create(0, data, size, origin_, kDrawGroupChunkDistant, manager()->scene_list());
  ReleaseStageFile(distant_mesh_asset_);
  distant_mesh_asset_ = 0;
  return data == nullptr;
}

bool StageFieldZone::SetDistantMeshVisible(bool visible) {
  distant_mesh_.SetVisible(visible);
  return true;
}

bool StageFieldZone::LoadArchiveCounts() {
  if (counts_.loaded()) return true;
  if (!counts_requested_) {
    char name[256];
    std::snprintf(name, sizeof(name), "%s/archivenum.cham", name_);
    counts_asset_ = RequestStageFile(kFolderPacked, name, 2);
    counts_requested_ = true;
    counts_settled_ = counts_asset_ == 0;
    return counts_settled_;
  }
  if (counts_asset_ == 0) return true;
  if (IsStageFileLoading(counts_asset_)) return false;
  uint64_t size = 0;
  const void* data = GetStageFileData(counts_asset_, &size);
  if (data != nullptr) counts_.Attach(data, size);
  if (!counts_.loaded()) {
    // No file, an empty one or one too short for its counts: every count reads 0.
    ReleaseStageFile(counts_asset_);
    counts_asset_ = 0;
  }
  counts_settled_ = true;
  return true;
}

}  // namespace app::game
