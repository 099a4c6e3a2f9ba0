#include "motion_writer.h"

#include <algorithm>
#include <cstring>

#include "qarc_writer.h"

namespace formats {

namespace {

void Put32(std::vector<uint8_t>& out, uint64_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }
void PutF(std::vector<uint8_t>& out, uint64_t at, float v) { std::memcpy(out.data() + at, &v, 4); }

uint64_t Grow(std::vector<uint8_t>& out, uint64_t bytes) {
  const uint64_t at = out.size();
  out.resize(at + bytes, 0);
  return at;
}

}  // namespace

std::vector<uint8_t> WriteMotionImage(const std::vector<MotionClipDesc>& clips) {
  std::vector<uint8_t> out;
  Grow(out, 20);
  std::memcpy(out.data(), "vdMOTION", 8);
  Put32(out, 8, 1);
  Put32(out, 12, static_cast<uint32_t>(clips.size()));
  Put32(out, 16, 12);  // the clip table follows the header
  const uint64_t table = Grow(out, 16 * clips.size());
  for (size_t c = 0; c < clips.size(); ++c) {
    std::vector<MotionChannelDesc> channels = clips[c].channels;
    std::stable_sort(channels.begin(), channels.end(),
                     [](const MotionChannelDesc& a, const MotionChannelDesc& b) { return a.target < b.target; });
    const uint64_t clip = table + 16 * c;
    const uint64_t ctab = Grow(out, 16 * channels.size());
    Put32(out, clip, clips[c].id);
    PutF(out, clip + 4, clips[c].length);
    Put32(out, clip + 8, static_cast<uint32_t>(channels.size()));
    Put32(out, clip + 12, static_cast<uint32_t>(ctab - clip));
    for (size_t h = 0; h < channels.size(); ++h) {
      const MotionChannelDesc& ch = channels[h];
      const uint64_t rec = ctab + 16 * h;
      const uint64_t ttab = Grow(out, 24 * ch.tracks.size());
      Put32(out, rec, ch.target);
      Put32(out, rec + 4, ch.kind);
      Put32(out, rec + 8, static_cast<uint32_t>(ch.tracks.size()));
      Put32(out, rec + 12, static_cast<uint32_t>(ttab - rec));
      for (size_t t = 0; t < ch.tracks.size(); ++t) {
        const MotionTrackDesc& tr = ch.tracks[t];
        const uint64_t trec = ttab + 24 * t;
        const uint64_t times = Grow(out, 4 * tr.times.size());
        for (size_t k = 0; k < tr.times.size(); ++k) PutF(out, times + 4 * k, tr.times[k]);
        const uint64_t values = Grow(out, 4 * tr.values.size());
        for (size_t k = 0; k < tr.values.size(); ++k) PutF(out, values + 4 * k, tr.values[k]);
        Put32(out, trec, tr.name);
        Put32(out, trec + 4, static_cast<uint32_t>(tr.times.size()));
        out[trec + 9] = tr.interpolation;
        Put32(out, trec + 16, static_cast<uint32_t>(times - trec));
        Put32(out, trec + 20, static_cast<uint32_t>(values - trec));
      }
    }
  }
  return out;
}

std::vector<uint8_t> WriteMotionArchive(const std::vector<MotionClipDesc>& clips) {
  QarcWriter archive;
  for (const MotionClipDesc& clip : clips) {
    archive.Add(clip.id, clip.id, WriteMotionImage({clip}));
  }
  return archive.Build();
}

}  // namespace formats
