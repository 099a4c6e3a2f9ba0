#include "ui/text/glyph_glow.h"

#include <algorithm>
#include <cmath>

#include "runtime/async/parallel_for_task.h"

namespace qor::gfxt {

namespace {

constexpr int32_t kMaxRadius = 15;

// Spread kinds of one source pixel.
enum : uint16_t {
  kRight = 1 << 0,
  kLeft = 1 << 1,
  kDown = 1 << 2,
  kUp = 1 << 3,
  kDownRight = 1 << 4,
  kUpRight = 1 << 5,
  kDownLeft = 1 << 6,
  kUpLeft = 1 << 7,
  kFillDownRight = 1 << 8,
  kFillUpRight = 1 << 9,
  kFillDownLeft = 1 << 10,
  kFillUpLeft = 1 << 11,
};

struct PixelSpreads {
  uint8_t v;
  uint8_t pad;
  uint16_t kinds;
  uint8_t diagonal[4];  // down-right, up-right, down-left, up-left
  uint8_t quadrant[4];
};

struct Tables {
  uint8_t normal[256];
  uint8_t strong[256];
  float dist[16][16];  // dist[j][i]
  Tables() {
    for (int i = 0; i < 256; ++i) {
      const double t = i / 255.0;
      normal[i] = static_cast<uint8_t>(std::min(255.0, std::ceil(255.0 * (1.0 - t * t * t * t) - 1e-9)));
    }
    // The strong curve through its given points, linear between them.
    const int xs[9] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
    const int ys[9] = {255, 247, 225, 191, 149, 105, 63, 29, 8};
    for (int k = 0; k < 8; ++k) {
      for (int i = xs[k]; i <= xs[k + 1]; ++i) {
        const double f = double(i - xs[k]) / (xs[k + 1] - xs[k]);
        strong[i] = static_cast<uint8_t>(std::lround(ys[k] + f * (ys[k + 1] - ys[k])));
      }
    }
    for (int j = 0; j < 16; ++j) {
      for (int i = 0; i < 16; ++i) dist[j][i] = std::sqrt(float(i * i + j * j)) - 0.5f;
    }
    dist[0][0] = 0.0f;
  }
};

const Tables& T() {
  static const Tables tables;
  return tables;
}

struct Pass {
  GlowSource src;
  GlowTarget dst;
  int32_t border;
  float scale;
  const uint8_t* curve;
  PixelSpreads* spreads;

  uint8_t At(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= src.width || y >= src.rows) return 0;
    return src.pixels[int64_t{y} * src.pitch + x];
  }

  void Classify(int32_t r) const {
    for (int32_t x = 0; x < src.width; ++x) {
      PixelSpreads& p = spreads[int64_t{r} * src.width + x];
      p = PixelSpreads{};
      const uint8_t v = At(x, r);
      p.v = v;
      if (v < 16) continue;
      const uint8_t L = At(x - 1, r), R = At(x + 1, r), U = At(x, r - 1), D = At(x, r + 1);
      const uint8_t UL = At(x - 1, r - 1), UR = At(x + 1, r - 1), DL = At(x - 1, r + 1), DR = At(x + 1, r + 1);
      uint16_t k = 0;
      if (v > R && U > UR && D > DR) k |= kRight;
      if (v > L && U > UL && D > DL) k |= kLeft;
      if (v > D && L > DL && R > DR) k |= kDown;
      if (v > U && L > UL && R > UR) k |= kUp;
      if (v > DR && U > R && L > D) k |= kDownRight;
      if (v > UR && L > U && D > R) k |= kUpRight;
      if (v > DL && U > L && R > D) k |= kDownLeft;
      if (v > UL && D > L && R > U) k |= kUpLeft;
      p.diagonal[0] = std::max(v, UL);
      p.diagonal[1] = std::max(v, DL);
      p.diagonal[2] = std::max(v, UR);
      p.diagonal[3] = std::max(v, DR);
      if ((v > R && v > D && (v > U || v > L)) || (v > DR && v > DL && v > UR)) k |= kFillDownRight;
      if ((v > R && v > U && (v > D || v > L)) || (v > UR && v > DR && v > UL)) k |= kFillUpRight;
      if ((v > L && v > D && (v > U || v > R)) || (v > DL && v > DR && v > UL)) k |= kFillDownLeft;
      if ((v > L && v > U && (v > D || v > R)) || (v > UL && v > DL && v > UR)) k |= kFillUpLeft;
      // A corner spreads at least its own coverage: an isolated dot still glows.
      p.quadrant[0] = std::max({v, L, U});
      p.quadrant[1] = std::max({v, L, D});
      p.quadrant[2] = std::max({v, R, U});
      p.quadrant[3] = std::max({v, R, D});
      p.kinds = k;
    }
  }

  void Spread(uint8_t* row, int32_t x, float d, uint8_t value) const {
    if (x < 0 || x >= dst.side) return;
    const int32_t index = std::min(255, static_cast<int32_t>(d * scale));
    const uint8_t b = static_cast<uint8_t>(curve[index] * value / 256);
    uint8_t& out = row[2 * x + 1];
    if (b > out) out = b;
  }

  // Every spread of every source pixel that lands in target row t.
  void Gather(int32_t t) const {
    const Tables& tb = T();
    uint8_t* row = dst.texels + int64_t{t} * dst.side * 2;
    const int32_t first = std::max(0, t - dst.origin_y - border);
    const int32_t last = std::min(src.rows - 1, t - dst.origin_y + border);
    for (int32_t r = first; r <= last; ++r) {
      const int32_t dy = t - (dst.origin_y + r);
      const int32_t n = dy < 0 ? -dy : dy;
      const PixelSpreads* ps = spreads + int64_t{r} * src.width;
      for (int32_t x = 0; x < src.width; ++x) {
        const PixelSpreads& p = ps[x];
        if (p.v < 16) continue;
        const int32_t X = dst.origin_x + x;
        const uint16_t k = p.kinds;
        if (dy == 0) {
          if (X >= 0 && X < dst.side) {
            row[2 * X] = p.v;
            row[2 * X + 1] = 255;
          }
          for (int32_t s = 1; s < 16 && tb.dist[0][s] <= float(border); ++s) {
            if (k & kRight) Spread(row, X + s, tb.dist[0][s], p.v);
            if (k & kLeft) Spread(row, X - s, tb.dist[0][s], p.v);
          }
        } else {
          const float straight = tb.dist[0][n];
          if (straight <= float(border)) {
            if (dy > 0 && (k & kDown)) Spread(row, X, straight, p.v);
            if (dy < 0 && (k & kUp)) Spread(row, X, straight, p.v);
          }
          const float diagonal = tb.dist[n][n] + 0.5f;
          if (diagonal <= float(border)) {
            if (dy > 0) {
              if (k & kDownRight) Spread(row, X + n, diagonal, p.diagonal[0]);
              if (k & kDownLeft) Spread(row, X - n, diagonal, p.diagonal[2]);
            } else {
              if (k & kUpRight) Spread(row, X + n, diagonal, p.diagonal[1]);
              if (k & kUpLeft) Spread(row, X - n, diagonal, p.diagonal[3]);
            }
          }
        }
        const uint16_t right = dy >= 0 ? (k & kFillDownRight) : 0, left = dy >= 0 ? (k & kFillDownLeft) : 0;
        const uint16_t up_right = dy <= 0 ? (k & kFillUpRight) : 0, up_left = dy <= 0 ? (k & kFillUpLeft) : 0;
        if (!(right | left | up_right | up_left)) continue;
        for (int32_t i = 0; i <= border; ++i) {
          const float d = tb.dist[n][i] + 0.5f;
          if (d > float(border)) break;
          if (right) Spread(row, X + i, d, p.quadrant[0]);
          if (up_right) Spread(row, X + i, d, p.quadrant[1]);
          if (left) Spread(row, X - i, d, p.quadrant[2]);
          if (up_left) Spread(row, X - i, d, p.quadrant[3]);
        }
      }
    }
  }
};

}  // namespace

const uint8_t* GlowNormalCurve() { return T().normal; }
const uint8_t* GlowStrongCurve() { return T().strong; }
uint32_t GlowScratchBytes() { return sizeof(PixelSpreads); }

void RenderGlyphTexels(const GlowSource& source, const GlowTarget& target, int32_t border, bool strong,
                       void* scratch, bool parallel) {
  if (source.pixels == nullptr || target.texels == nullptr || source.width <= 0 || source.rows <= 0) return;
  if (border <= 0) {
    for (int32_t y = 0; y < source.rows; ++y) {
      const int32_t Y = target.origin_y + y;
      if (Y < 0 || Y >= target.side) continue;
      for (int32_t x = 0; x < source.width; ++x) {
        const int32_t X = target.origin_x + x;
        const uint8_t v = source.pixels[int64_t{y} * source.pitch + x];
        if (v <= 15 || X < 0 || X >= target.side) continue;
        uint8_t* t = target.texels + (int64_t{Y} * target.side + X) * 2;
        t[0] = t[1] = v;
      }
    }
    return;
  }
  Pass pass{source, target, std::min(border, kMaxRadius), 0.0f, strong ? GlowStrongCurve() : GlowNormalCurve(),
            static_cast<PixelSpreads*>(scratch)};
  pass.scale = 255.0f / float(pass.border);
  // Only target rows within the radius of a source row receive anything.
  const int32_t top = std::max(0, target.origin_y - pass.border);
  const int32_t bottom = std::min(target.side - 1, target.origin_y + source.rows - 1 + pass.border);
  if (parallel) {
    qor::async::ParallelFor(uint32_t(source.rows), [&pass](uint32_t r) { pass.Classify(int32_t(r)); });
    if (bottom >= top) {
      qor::async::ParallelFor(uint32_t(bottom - top + 1), [&pass, top](uint32_t t) { pass.Gather(top + int32_t(t)); });
    }
  } else {
    for (int32_t r = 0; r < source.rows; ++r) pass.Classify(r);
    for (int32_t t = top; t <= bottom; ++t) pass.Gather(t);
  }
}

}  // namespace qor::gfxt
