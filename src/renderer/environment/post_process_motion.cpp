// Motion channels that drive a volume's exposure, depth of field and light direction.
#include <cmath>

#include "renderer/environment/post_process_volume.h"
#include "scene/motion/motion_data.h"

namespace mirra {

namespace {

uint8_t AsSwitch(float v) { return static_cast<int64_t>(std::isfinite(v) ? v : 0.0f) != 0 ? 1 : 0; }

void SetFlag(uint32_t& flags, uint32_t bit, float v) {
  if (AsSwitch(v)) flags |= bit;
  else flags &= ~bit;
}

}  // namespace

void ApplyPostProcessMotionTracks(PostProcessVolume& volume, const qor::motion::MotionChannel* channel, float time) {
  PostProcessParameters& p = volume.parameters;
  if (channel != nullptr) {
    const qor::motion::KeyTrack* tracks = qor::motion::MotionData::Tracks(channel);
    for (uint32_t i = 0; i < channel->track_count; ++i) {
      if (tracks[i].key_count == 0) continue;
      qor::motion::TrackCursor cursor(&tracks[i]);
      float v = 0.0f;
      if (tracks[i].interpolation == qor::motion::kStepInterpolation) v = qor::motion::FindStepKey(cursor, time);
      else cursor.EvaluateScalar(&v, time);
      switch (tracks[i].name) {
        case 0x0258ABB9u: p.exposure.enabled = AsSwitch(v); break;
        case 0x0B585C78u: p.exposure.automatic[0] = v; break;
        case 0xDB9B4D0Bu: p.exposure.automatic[1] = v; break;
        case 0xC6BC03E2u: p.exposure.automatic[2] = v; break;
        case 0x86F37B94u: p.exposure.automatic[3] = v; break;
        case 0x72737C2Cu: SetFlag(p.flags, kSectionExposure, v); break;
        case 0x43E56369u: p.depth_of_field.enabled = AsSwitch(v); break;
        case 0xE94EBFC2u: p.depth_of_field.values[0] = v; break;
        case 0x38825D11u: p.depth_of_field.values[1] = v; break;
        case 0xC9E83645u: p.depth_of_field.values[2] = v; break;
        case 0x3071816Bu: p.depth_of_field.values[3] = v; break;
        case 0x9AD48532u: SetFlag(p.flags, kSectionDepthOfField, v); break;
        case 0xD2C84442u: p.light_direction.direction[0] = v; break;
        case 0xA5CF74D4u: p.light_direction.direction[1] = v; break;
        case 0x3CC6256Eu: p.light_direction.direction[2] = v; break;
        case 0xFF5D2140u: SetFlag(p.flags, kSectionLightDirection, v); break;
        default: break;
      }
    }
  }
  if (p.flags & kSectionLightDirection) {
    constexpr float kEps = 1.1920929e-7f;
    const float* d = p.light_direction.direction;
    if (std::abs(d[0]) <= kEps && std::abs(d[1]) <= kEps && std::abs(d[2]) <= kEps) {
      p.light_direction.direction[0] = 0.0f;
      p.light_direction.direction[1] = -1.0f;
      p.light_direction.direction[2] = 0.0f;
    }
  }
  volume.changed = 1;
}

}  // namespace mirra
