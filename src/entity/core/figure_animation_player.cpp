#include "entity/core/figure_animation_player.h"

#include <string>

#include "entity/core/entity_figure.h"
#include "runtime/async/parallel_for_task.h"
#include "runtime/name_hash.h"

namespace core {

using qor::motion::MotionData;
using qor::util::NameHashConst;

const uint32_t FigureAnimationPlayer::kNodeChannelIds[kNodeChannels] = {
    NameHashConst("tx"), NameHashConst("ty"),     NameHashConst("tz"), NameHashConst("sx"),
    NameHashConst("sy"), NameHashConst("sz"), NameHashConst("rotate"), NameHashConst("visibility")};

namespace {
// "param0x" ... "param7w" in cursor order.
const uint32_t* MaterialChannelIds() {
  static const auto ids = [] {
    std::vector<uint32_t> out;
    for (int p = 0; p < 8; ++p) {
      for (char c : {'x', 'y', 'z', 'w'}) {
        const std::string name = "param" + std::to_string(p) + c;
        out.push_back(qor::util::NameHash(name.c_str()));
      }
    }
    return out;
  }();
  return ids.data();
}

// Binds the cursors of a channel's named tracks; answers the bits of the bound ones.
uint32_t BindCursors(const qor::motion::MotionChannel* channel, const uint32_t* names, uint32_t count,
                     qor::motion::TrackCursor* cursors) {
  uint32_t mask = 0;
  for (uint32_t c = 0; c < count; ++c) {
    const qor::motion::KeyTrack* track = channel != nullptr ? MotionData::FindTrack(channel, names[c]) : nullptr;
    if (track != nullptr) {
      cursors[c] = qor::motion::TrackCursor(track);
    } else {
      cursors[c].Clear();
    }
    if (cursors[c].count > 0) mask |= 1u << c;
  }
  return mask;
}
}  // namespace

void FigureAnimationPlayer::BindNodes(MotionData* motion_data, EntityFigure* owner_figure, const void* pose) {
  clip_id = 0xFFFFFFFFu;
  clip_index = -1;
  clip = nullptr;
  motion = motion_data;
  figure = owner_figure;
  node_count = figure != nullptr && figure->HasSkeleton() ? figure->GetNodeCount() : 1;
  node_tracks.assign(node_count, nullptr);
  active_nodes.clear();
  active_nodes.reserve(node_count);
  node_masks.assign(node_count, 0);
  node_cursors.assign(uint64_t{node_count} * kNodeChannels, {});
  base_pose = pose;
  materials_bound = materials_prepared = 0;
}

void FigureAnimationPlayer::PrepareMaterials(const void* base) {
  if (materials_prepared != 0) return;
  material_count = figure != nullptr ? figure->GetMaterialCount(0) : 0;
  if (material_count != 0) {
    material_tracks.assign(material_count, nullptr);
    active_materials.clear();
    material_masks.assign(material_count, 0);
    material_cursors.assign(uint64_t{material_count} * kMaterialChannels, {});
  }
  material_base = base;
  materials_prepared = 1;
}

void FigureAnimationPlayer::Release() {
  node_tracks = {};
  active_nodes = {};
  node_masks = {};
  node_cursors = {};
  material_tracks = {};
  active_materials = {};
  material_masks = {};
  material_cursors = {};
  materials_prepared = materials_bound = 0;
  node_count = material_count = 0;
}

void FigureAnimationPlayer::ResetMaterialMasks() {
  for (uint32_t& mask : material_masks) mask = 0xFFFFFFFFu;
}

void FigureAnimationPlayer::BindNode(uint32_t i) {
  uint32_t id = qor::motion::kTransformChannel;
  if (figure != nullptr && figure->HasSkeleton()) {
    const qor::node::ControlNode* node = figure->GetNodeRecord(i);
    id = node != nullptr ? node->id : 0;
  }
  node_tracks[i] = clip != nullptr ? MotionData::FindChannelByTarget(clip, id) : nullptr;
  node_masks[i] = 0;
  if (node_tracks[i] != nullptr) {
    node_masks[i] = static_cast<uint8_t>(
        BindCursors(node_tracks[i], kNodeChannelIds, kNodeChannels, &node_cursors[uint64_t{i} * kNodeChannels]));
  }
}

void FigureAnimationPlayer::BindMaterial(uint32_t j) {
  const uint32_t id = figure->GetMaterialId(0, j);
  material_tracks[j] = clip != nullptr ? MotionData::FindChannelByTarget(clip, id) : nullptr;
  material_masks[j] = 0;
  if (material_tracks[j] != nullptr && material_tracks[j]->kind == qor::motion::kMaterialChannel) {
    material_masks[j] = BindCursors(material_tracks[j], MaterialChannelIds(), kMaterialChannels,
                                    &material_cursors[uint64_t{j} * kMaterialChannels]);
  } else {
    material_tracks[j] = nullptr;
  }
}

void FigureAnimationPlayer::Update(float) {
  if (motion == nullptr || node_count == 0) return;
  if (clip_changed != 0) {
    clip_changed = 0;
    // Each item writes only its own node's entries.
    qor::async::ParallelFor(node_count, [this](uint32_t i) { BindNode(i); });
    active_nodes.clear();
    for (uint32_t i = 0; i < node_count; ++i) {
      if (node_tracks[i] != nullptr) active_nodes.push_back(i);
    }
    materials_bound = 0;
  }
  if (materials_bound == 0 && materials_prepared != 0 && material_count != 0) {
    qor::async::ParallelFor(material_count, [this](uint32_t j) { BindMaterial(j); });
    active_materials.clear();
    for (uint32_t j = 0; j < material_count; ++j) {
      if (material_tracks[j] != nullptr) active_materials.push_back(j);
    }
    materials_bound = 1;
  }
}

FigureAnimationPlayer::Binding FigureAnimationPlayer::node_binding() const {
  return {node_tracks.data(), active_nodes.data(), static_cast<uint32_t>(active_nodes.size()),
          const_cast<qor::motion::TrackCursor*>(node_cursors.data()), node_masks.data()};
}

FigureAnimationPlayer::Binding FigureAnimationPlayer::material_binding() const {
  return {material_tracks.data(), active_materials.data(), static_cast<uint32_t>(active_materials.size()),
          const_cast<qor::motion::TrackCursor*>(material_cursors.data()), material_masks.data()};
}

}  // namespace core
