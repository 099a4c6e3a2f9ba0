// Motion images: whatever attaches is walked through every clip, channel and track and
// evaluated at a few times, so a record or key array outside the image shows up under
// ASan; whatever is refused must look empty.
#include <cstring>
#include <vector>

#include "scene/motion/motion_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint32_t> words(size / 4 + 1);
  if (size) std::memcpy(words.data(), data, size);
  qor::motion::MotionData motion;
  const bool ok = motion.Attach(words.data(), size);
  if (!ok && motion.GetClipCount() != 0) __builtin_trap();
  for (int32_t c = 0; c < motion.GetClipCount(); ++c) {
    const qor::motion::MotionClip* clip = motion.GetClip(c);
    if (clip == nullptr) __builtin_trap();
    motion.FindClipIndex(clip->id);
    const auto* channels = qor::motion::MotionData::Channels(clip);
    for (uint32_t h = 0; h < clip->channel_count; ++h) {
      qor::motion::MotionData::FindChannelByTarget(clip, channels[h].target);
      const auto* tracks = qor::motion::MotionData::Tracks(channels + h);
      for (uint32_t t = 0; t < channels[h].track_count; ++t) {
        if (tracks[t].key_count == 0) continue;
        qor::motion::TrackCursor cursor(tracks + t);
        float out[4];
        for (float time : {0.25f, 1.0f, 0.5f, 3.0f}) {
          if (tracks[t].name == qor::motion::kRotateTrack) {
            cursor.EvaluateQuaternion(out, time);
          } else {
            cursor.EvaluateScalar(out, time);
          }
          qor::motion::FindStepKey(cursor, time);
        }
      }
    }
  }
  motion.CountChannelsOfKind(qor::motion::kTransformChannel);
  return 0;
}
