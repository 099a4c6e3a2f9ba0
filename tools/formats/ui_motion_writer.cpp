#include "formats/ui_motion_writer.h"

#include <algorithm>
#include <cstring>

namespace formats {
namespace {

void Put(std::vector<uint8_t>& out, size_t at, const void* data, size_t n) {
  if (out.size() < at + n) out.resize(at + n);
  std::memcpy(out.data() + at, data, n);
}
void Put8(std::vector<uint8_t>& out, size_t at, uint8_t v) { Put(out, at, &v, 1); }
void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) { Put(out, at, &v, 2); }
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) { Put(out, at, &v, 4); }
void PutF(std::vector<uint8_t>& out, size_t at, float v) { Put(out, at, &v, 4); }

// One stored value in the track's encoding.
void PutValue(std::vector<uint8_t>& out, size_t at, uint8_t encoding, double v) {
  switch (encoding) {
    case 0: PutF(out, at, float(v)); break;
    case 3: Put16(out, at, uint16_t(int16_t(v))); break;
    case 1:
    case 4: Put8(out, at, uint8_t(int8_t(v))); break;
    default: Put8(out, at, uint8_t(v)); break;
  }
}

void PutKey(std::vector<uint8_t>& out, size_t at, uint8_t code, const UiMotionKey& k) {
  const uint8_t enc = code / 4;
  const bool hermite = code % 4 == 3;
  Put16(out, at, k.frame);
  if (enc == 0) {
    PutF(out, at + 4, float(k.value));
    if (hermite) {
      PutF(out, at + 8, float(k.in_slope));
      PutF(out, at + 12, float(k.out_slope));
    }
  } else if (enc == 3) {
    PutValue(out, at + 2, enc, k.value);
    if (hermite) {
      PutValue(out, at + 4, enc, k.in_slope);
      PutValue(out, at + 6, enc, k.out_slope);
    }
  } else {
    PutValue(out, at + 2, enc, k.value);
    if (hermite) {
      PutValue(out, at + 3, enc, k.in_slope);
      PutValue(out, at + 4, enc, k.out_slope);
    }
  }
}

}  // namespace

uint32_t UiKeyStride(uint8_t code) {
  const uint8_t enc = code / 4;
  const bool hermite = code % 4 == 3;
  if (enc == 0) return hermite ? 16 : 8;
  if (enc == 3) return hermite ? 8 : 4;
  return hermite ? 6 : 4;
}

std::vector<uint8_t> BuildUiMotionImage(const UiMotionImage& image) {
  const uint32_t clips = uint32_t(image.clips.size());
  const uint32_t nodes = image.node_count;
  // Track lists: mode 2 gives clip c the block c * nodes .. (node n at n); otherwise node
  // n starts at n * clips and clip c is added.
  const bool mode2 = image.addressing == 2;
  const uint32_t list_count = clips * nodes;

  uint32_t groups = 0, tracks_per_node = 0, track_total = 0, params_total = 0;
  for (const UiMotionClip& c : image.clips) {
    uint32_t animated = 0;
    for (const auto& node_tracks : c.nodes) {
      if (!node_tracks.empty()) ++animated;
      tracks_per_node = std::max<uint32_t>(tracks_per_node, uint32_t(node_tracks.size()));
      track_total += uint32_t(node_tracks.size());
    }
    groups = std::max(groups, animated);
    params_total += uint32_t(c.params.size());
  }

  const uint32_t node_table = kUiMotionHeaderSize;
  const uint32_t clip_table = node_table + 12 * nodes;
  const uint32_t list_table = clip_table + 20 * clips;
  const uint32_t track_table = list_table + 8 * list_count;
  const uint32_t param_table = track_table + 12 * track_total;
  const uint32_t key_data = param_table + 12 * params_total;

  std::vector<uint8_t> out(key_data, 0);
  Put8(out, 0x08, image.addressing);
  Put16(out, 0x0c, image.clip_count.value_or(uint16_t(clips)));
  Put16(out, 0x0e, uint16_t(nodes));
  Put16(out, 0x10, image.group_capacity.value_or(uint16_t(groups)));
  Put16(out, 0x12, image.track_capacity.value_or(uint16_t(tracks_per_node)));
  Put32(out, kUiMotionNodeTable, node_table);
  Put32(out, kUiMotionClipTable, clip_table);
  Put32(out, kUiMotionListTable, list_table);
  Put32(out, kUiMotionTrackTable, track_table);
  Put32(out, kUiMotionKeyData, key_data);
  Put32(out, 0x58, image.colour_node_count);
  Put32(out, 0x5c, image.colour_first_node * 12);

  for (uint32_t n = 0; n < nodes; ++n) Put32(out, node_table + 12 * n + 8, mode2 ? n : n * clips);

  uint32_t track_index = 0, param_index = 0;
  uint32_t key_offset = 0;
  std::vector<uint8_t> keys;
  for (uint32_t c = 0; c < clips; ++c) {
    const UiMotionClip& clip = image.clips[c];
    const size_t ce = clip_table + 20 * c;
    Put16(out, ce + 0, clip.length);
    Put16(out, ce + 2, clip.queried);
    Put16(out, ce + 6, clip.flags);
    Put32(out, ce + 8, param_table + 12 * param_index);
    Put32(out, ce + 16, c * nodes);
    for (const UiMotionParam& p : clip.params) {
      const size_t pe = param_table + 12 * param_index++;
      Put32(out, pe, p.p0);
      Put32(out, pe + 4, p.p1);
      PutF(out, pe + 8, p.scale);
    }
    for (uint32_t n = 0; n < nodes; ++n) {
      const uint32_t list = mode2 ? c * nodes + n : n * clips + c;
      const size_t le = list_table + 8 * list;
      const auto* node_tracks = n < clip.nodes.size() ? &clip.nodes[n] : nullptr;
      const uint32_t count = node_tracks != nullptr ? uint32_t(node_tracks->size()) : 0;
      Put32(out, le, (track_index & 0xFFFFFFu) | (count << 24));
      for (uint32_t t = 0; t < count; ++t) {
        const UiMotionTrack& track = (*node_tracks)[t];
        const size_t te = track_table + 12 * track_index++;
        Put16(out, te + 0, track.key_count.value_or(uint16_t(track.keys.size())));
        Put8(out, te + 2, track.channel);
        Put8(out, te + 3, track.param);
        Put8(out, te + 4, track.property_bit);
        Put8(out, te + 5, track.code);
        Put32(out, te + 8, key_offset);
        const uint32_t stride = UiKeyStride(track.code);
        for (const UiMotionKey& k : track.keys) {
          PutKey(keys, key_offset, track.code, k);
          key_offset += stride;
        }
        // Keys end on a 4-byte boundary so float keys that follow stay aligned.
        key_offset = (key_offset + 3u) & ~3u;
        keys.resize(key_offset, 0);
      }
    }
  }
  out.insert(out.end(), keys.begin(), keys.end());
  return out;
}

}  // namespace formats
