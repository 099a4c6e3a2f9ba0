#include "motion_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "manifest_text.h"
#include "qarc_writer.h"
#include "runtime/name_hash.h"

namespace formats {

namespace {

void Put32(std::vector<uint8_t>& out, uint64_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }
void PutF(std::vector<uint8_t>& out, uint64_t at, float v) { std::memcpy(out.data() + at, &v, 4); }

uint64_t Grow(std::vector<uint8_t>& out, uint64_t bytes) {
  const uint64_t at = out.size();
  out.resize(at + bytes, 0);
  return at;
}

bool Float(const std::string& s, float* out) {
  char* end = nullptr;
  *out = std::strtof(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size();
}

}  // namespace

bool ParseMotionManifest(std::string_view text, std::vector<MotionClipDesc>* out, std::string* error) {
  size_t line_no = 0;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::vector<std::string> t = ManifestTokens(text.substr(start, end - start));
    start = end + 1;
    ++line_no;
    if (t.empty()) continue;
    auto fail = [&](const char* why) {
      *error = "line " + std::to_string(line_no) + ": " + why;
      return false;
    };
    uint32_t id = 0;
    float f = 0;
    if (t[0] == "clip") {
      if (t.size() != 3 || !ManifestNumber(t[1], &id) || !Float(t[2], &f)) return fail("clip <id> <length>");
      out->push_back({id, f, {}});
    } else if (t[0] == "channel") {
      if (out->empty()) return fail("channel before any clip");
      if (t.size() != 3 || !ManifestNumber(t[1], &id)) return fail("channel <target> <kind>");
      out->back().channels.push_back({id, qor::util::NameHash(t[2]), {}});
    } else if (t[0] == "track") {
      if (out->empty() || out->back().channels.empty()) return fail("track before any channel");
      if (t.size() < 3 || (t[2] != "linear" && t[2] != "step")) return fail("track <name> <linear|step> keys");
      MotionTrackDesc track{qor::util::NameHash(t[1]), static_cast<uint8_t>(t[2] == "step" ? 1 : 0), {}, {}};
      const size_t per_key = t[1] == "rotate" ? 5 : 2;
      if ((t.size() - 3) % per_key != 0) return fail("incomplete key");
      for (size_t i = 3; i < t.size(); ++i) {
        if (!Float(t[i], &f)) return fail("bad number");
        if ((i - 3) % per_key == 0) {
          track.times.push_back(f);
        } else {
          track.values.push_back(f);
        }
      }
      out->back().channels.back().tracks.push_back(std::move(track));
    } else {
      return fail("unknown statement");
    }
  }
  return true;
}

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
