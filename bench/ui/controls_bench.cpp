// Control tree updates and motion seeks against plain loops over flat arrays: the same
// Hermite segments, the same transform combination, and a binary segment search for seeks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "formats/ui_motion_writer.h"
#include "runtime/memory/allocator.h"
#include "ui/controls/base_control.h"
#include "ui/controls/control_tree.h"

namespace {

using ext::ui::BaseControl;
using ext::ui::NullControl;
using formats::UiKeyCode;
using formats::UiKeyEncoding;
using formats::UiKeyInterp;

constexpr uint8_t kChannels[7] = {2, 3, 7, 8, 9, 15, 1};

struct Key {
  float frame, value, in, out;
};

// Seven Hermite tracks (x, y, rotation, scale x, scale y, alpha, visibility) over a loop
// of `length` frames with `keys` keys each.
std::vector<std::vector<Key>> Curves(int keys, int length) {
  std::vector<std::vector<Key>> out(7);
  for (int t = 0; t < 7; ++t) {
    for (int k = 0; k < keys; ++k) {
      const float f = float(k * length / (keys - 1));
      const float v = t == 6 ? 1.0f : 0.5f + 0.1f * float((k * 7 + t * 3) % 5);
      out[t].push_back({f, v, 0.05f * float(t), -0.03f * float(k % 3)});
    }
  }
  return out;
}

std::vector<uint8_t> Image(const std::vector<std::vector<Key>>& curves, int length) {
  formats::UiMotionImage image;
  formats::UiMotionClip clip;
  clip.length = uint16_t(length);
  clip.flags = 1;
  clip.nodes.resize(1);
  for (int t = 0; t < 7; ++t) {
    formats::UiMotionTrack track;
    track.channel = kChannels[t];
    track.code = t == 6 ? UiKeyCode(UiKeyEncoding::kU8Int, UiKeyInterp::kHermite)
                        : UiKeyCode(UiKeyEncoding::kF32, UiKeyInterp::kHermite);
    for (const Key& k : curves[t]) track.keys.push_back({uint16_t(k.frame), k.value, k.in, k.out});
    clip.nodes[0].push_back(track);
  }
  image.clips = {clip};
  return formats::BuildUiMotionImage(image);
}

// ---- the plain peer: flat arrays, one recursive walk ----

struct PlainTrack {
  const std::vector<Key>* keys;
  uint32_t cursor = 0;
  float t0 = 0, inv = 0, y0 = 0, a = 0, b = 0, c = 0;
  void Prepare(uint32_t k) {
    const Key &k0 = (*keys)[k], &k1 = (*keys)[k + 1];
    cursor = k;
    t0 = k0.frame;
    inv = 1.0f / (k1.frame - k0.frame);
    y0 = k0.value;
    a = 2 * k0.value - 2 * k1.value + k0.out + k1.in;
    b = 3 * k1.value - 3 * k0.value - 2 * k0.out - k1.in;
    c = k0.out;
  }
  float Eval(float time) const {
    const float s = (time - t0) * inv;
    return ((a * s + b) * s + c) * s + y0;
  }
  // Forward search from the cursor, as a player plays forward.
  float At(float time) {
    const auto& k = *keys;
    const uint32_t last = uint32_t(k.size()) - 2;
    const float frame = std::trunc(time);
    if (!(k[cursor].frame <= frame && (frame < k[cursor + 1].frame || cursor == last))) {
      uint32_t i = 0;
      while (i < last && k[i + 1].frame <= frame) ++i;
      Prepare(i);
    }
    return Eval(time);
  }
  // Binary search for the segment.
  float Seek(float time) {
    const auto& k = *keys;
    const float frame = std::trunc(time);
    auto it = std::upper_bound(k.begin(), k.end() - 1, frame, [](float f, const Key& key) { return f < key.frame; });
    uint32_t i = uint32_t(std::max<ptrdiff_t>(0, (it - k.begin()) - 1));
    i = std::min<uint32_t>(i, uint32_t(k.size()) - 2);
    if (i != cursor) Prepare(i);
    return Eval(time);
  }
};

struct PlainNode {
  float tx = 0, ty = 0, sx = 1, sy = 1, alpha = 1, rotate = 0;
  float w = 0, h = 0, anchor_x = 0, anchor_y = 0, ax = 1, ay = 1;
  uint32_t ref_x = 0, ref_y = 0, align_x = 0, align_y = 0;
  bool flip_x = false, mirror_x = false;
  float clip[4] = {0, 0, 0, 0};
  float mtx = 0, mty = 0, msx = 1, msy = 1, malpha = 1, mrotate = 0;
  bool mdraw = true;
  float wx = 0, wy = 0, wsx = 1, wsy = 1, walpha = 1, wrotate = 0;
  bool visible = true;
  float time = 0;
  PlainTrack tracks[7];
  std::vector<uint32_t> children;
};

void PlainUpdate(std::vector<PlainNode>& nodes, uint32_t i, const PlainNode* parent, float length) {
  PlainNode& n = nodes[i];
  n.mtx = n.tracks[0].At(n.time) * 100;
  n.mty = -(n.tracks[1].At(n.time) * 100);
  n.mrotate = -n.tracks[2].At(n.time);
  n.msx = n.tracks[3].At(n.time);
  n.msy = n.tracks[4].At(n.time);
  n.malpha = n.tracks[5].At(n.time);
  n.mdraw = int32_t(n.tracks[6].At(n.time)) != 0;
  n.time += 2.0f;
  if (n.time > length) n.time = std::fmod(n.time, length);
  auto side = [](uint32_t where, bool mirrored) {
    const float s = where == 1 ? -1.0f : where == 2 ? 1.0f : 0.0f;
    return mirrored ? -s : s;
  };
  if (parent != nullptr) {
    const bool mx = parent->mirror_x;
    n.walpha = parent->walpha * n.alpha * n.malpha;
    n.wx = parent->wx + side(n.ref_x, mx) * parent->w * parent->ax / 2;
    n.wy = parent->wy + side(n.ref_y, false) * parent->h * parent->ay / 2;
    const float dx = n.tx + n.mtx;
    n.wx += (mx ? -dx : dx) * parent->wsx;
    n.wy += (n.ty + n.mty) * parent->wsy;
    n.ax = parent->ax * n.sx;
    n.ay = parent->ay * n.sy;
    const float msx = n.sx * n.msx, msy = n.sy * n.msy;
    n.wsx = parent->wsx * msx;
    n.wsy = parent->wsy * msy;
    n.wx -= side(n.align_x, mx) * n.w * n.ax / 2;
    n.wy -= side(n.align_y, false) * n.h * n.ay / 2;
    n.wx -= (msx - 1) * n.anchor_x * parent->wsx;
    n.wy -= (msy - 1) * n.anchor_y * parent->wsy;
    n.visible = parent->visible && n.mdraw;
    n.mirror_x = n.flip_x != mx;
    std::memcpy(n.clip, parent->clip, sizeof(n.clip));
  } else {
    n.walpha = n.alpha * n.malpha;
    n.wx = n.tx + n.mtx;
    n.wy = n.ty + n.mty;
    n.wsx = n.sx * n.msx;
    n.wsy = n.sy * n.msy;
    n.visible = n.mdraw;
  }
  n.wrotate = n.rotate + n.mrotate;
  for (uint32_t c : n.children) PlainUpdate(nodes, c, &n, length);
}

constexpr int kLength = 60;

// Root, then groups of ten under it: count controls in all, each playing the clip in slot 0.
void BM_UpdateTree(benchmark::State& state) {
  const int count = int(state.range(0));
  static const auto curves = Curves(4, kLength);
  static const auto image = Image(curves, kLength);
  auto* alloc = qor::memory::GlobalAllocator();
  void* m = alloc->Allocate(sizeof(NullControl), 0);
  auto* tmpl = new (m) NullControl(alloc);
  tmpl->SetMotionImage(0, image.data(), image.size(), true);
  BaseControl* root = ext::ui::CloneTree(tmpl);
  BaseControl* group = nullptr;
  for (int i = 1; i < count; ++i) {
    BaseControl* c = ext::ui::CloneTree(tmpl);
    c->SetTrans({float(i % 13), float(i % 7)});
    if (i % 10 == 1) {
      ext::ui::ScriptUIAppendChild(root, c);
      group = c;
    } else {
      ext::ui::ScriptUIAppendChild(group, c);
    }
  }
  root->PlayMotionRecursive(0, 0);
  for (auto _ : state) {
    ext::ui::UpdateTree(root, 1.0f);
    benchmark::DoNotOptimize(root->first_child()->world_trans());
  }
  ext::ui::DestroyChildren(root);
  BaseControl::Destroy(tmpl);
}
BENCHMARK(BM_UpdateTree)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_UpdateTreePlain(benchmark::State& state) {
  const int count = int(state.range(0));
  static const auto curves = Curves(4, kLength);
  std::vector<PlainNode> nodes(count);
  uint32_t group = 0;
  for (int i = 0; i < count; ++i) {
    for (int t = 0; t < 7; ++t) {
      nodes[i].tracks[t].keys = &curves[t];
      nodes[i].tracks[t].Prepare(0);
    }
    if (i == 0) continue;
    nodes[i].tx = float(i % 13);
    nodes[i].ty = float(i % 7);
    if (i % 10 == 1) {
      nodes[0].children.push_back(uint32_t(i));
      group = uint32_t(i);
    } else {
      nodes[group].children.push_back(uint32_t(i));
    }
  }
  for (auto _ : state) {
    PlainUpdate(nodes, 0, nullptr, float(kLength));
    benchmark::DoNotOptimize(nodes[1].wx);
  }
}
BENCHMARK(BM_UpdateTreePlain)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

constexpr int kPlayers = 400;
constexpr int kSeekKeys = 16;
constexpr int kSeekLength = 600;

std::vector<float> SeekTimes() {
  std::mt19937 rng(76);
  std::uniform_real_distribution<float> d(0.0f, float(kSeekLength) - 0.01f);
  std::vector<float> t(kPlayers * 16);
  for (float& v : t) v = d(rng);
  return t;
}

struct SeekResult {
  float v[16];
};
void WriteF(const void* value, void* target) { std::memcpy(target, value, 4); }

void BM_MotionSeek(benchmark::State& state) {
  static const auto curves = Curves(kSeekKeys, kSeekLength);
  static const auto image = Image(curves, kSeekLength);
  static const auto times = SeekTimes();
  auto* alloc = qor::memory::GlobalAllocator();
  std::vector<ext::ui::UiMotionPlayer> players(kPlayers);
  std::vector<SeekResult> results(kPlayers);
  for (int i = 0; i < kPlayers; ++i) {
    players[i].SetMotion(image.data(), image.size(), alloc);
    for (uint8_t c : kChannels) {
      players[i].BindChannel(c, c == 1 ? ext::ui::UiMotionPlayer::kInt : ext::ui::UiMotionPlayer::kFloat, &WriteF,
                             nullptr);
      players[i].BindTarget(0, c, &results[i].v[c]);
    }
  }
  size_t next = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPlayers; ++i) {
      players[i].SetTime(times[next]);
      next = next + 1 == times.size() ? 0 : next + 1;
      players[i].Update(1.0f);
    }
    benchmark::DoNotOptimize(results.data());
  }
}
BENCHMARK(BM_MotionSeek)->Unit(benchmark::kMicrosecond);

void BM_MotionSeekPlain(benchmark::State& state) {
  static const auto curves = Curves(kSeekKeys, kSeekLength);
  static const auto times = SeekTimes();
  struct Player {
    PlainTrack tracks[7];
    float time = 0;
  };
  std::vector<Player> players(kPlayers);
  std::vector<SeekResult> results(kPlayers);
  for (Player& p : players) {
    for (int t = 0; t < 7; ++t) {
      p.tracks[t].keys = &curves[t];
      p.tracks[t].Prepare(0);
    }
  }
  size_t next = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPlayers; ++i) {
      Player& p = players[i];
      p.time = times[next];
      next = next + 1 == times.size() ? 0 : next + 1;
      for (int t = 0; t < 6; ++t) results[i].v[kChannels[t]] = p.tracks[t].Seek(p.time);
      const int32_t vis = int32_t(p.tracks[6].Seek(p.time));
      std::memcpy(&results[i].v[1], &vis, 4);
      p.time = std::min(p.time + 2.0f, float(kSeekLength));
    }
    benchmark::DoNotOptimize(results.data());
  }
}
BENCHMARK(BM_MotionSeekPlain)->Unit(benchmark::kMicrosecond);

}  // namespace
