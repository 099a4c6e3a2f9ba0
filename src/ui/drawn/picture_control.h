#pragma once
// The user interface's image (control type 5): a rectangle filled with a corner colour
// gradient or a texture rectangle, placed by the world transform, optionally skewed,
// tiled, filled as a clockwise pie or blended with a turned mask texture. Looks per
// control state (1-13) and event status (1-4) can swap its texture, colours and rectangle.
#include <cstdint>

#include "ui/drawn/draw_base_control.h"

namespace ext::ui {

struct Colour {
  float r = 1, g = 1, b = 1, a = 1;
};

class PictureControl : public DrawBaseControl {
 public:
  static constexpr uint32_t kStateLooks = 13;
  static constexpr uint32_t kEventLooks = 4;
  static constexpr uint32_t kNoState = 14;
  static constexpr uint32_t kNoEventStatus = 5;
  // Tiling flags.
  static constexpr uint32_t kRepeatX = 1u << 0;
  static constexpr uint32_t kRepeatY = 1u << 1;

  struct StatusLook {
    enum : uint32_t { kSetsTexture = 1u << 0, kSetsColours = 1u << 1, kSetsRect = 1u << 2 };
    const Texture* texture = nullptr;
    Colour colours[4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    uint8_t multiply[4] = {0, 0, 0, 0};
    float rect[4] = {0, 0, 0, 0};
    uint32_t flags = 0;
  };

  PictureControl(qor::memory::AllocatorBase* allocator, uint32_t draw_priority, ControlRenderer* renderer);
  PictureControl(const PictureControl& other);
  ~PictureControl() override;

  BaseControl* Clone() const override;
  void Update(float frame_time) override;
  void Draw() override;

  void SetTexture(const Texture* texture, bool take_width, bool take_height);
  void SetMaskTexture(const Texture* texture, bool take_width, bool take_height);
  void SetStatusColour(uint32_t state, const Colour& colour, bool multiply);
  void SetEventStatusColour(uint32_t status, const Colour& colour, bool multiply);
  void SetStatusTexture(uint32_t state, const Texture* texture);
  void SetEventStatusTexture(uint32_t status, const Texture* texture);
  // The look of state (or event status) `index` replaces the four corner colours.
  void SetLookColours(bool state, uint32_t index, const Colour colours[4]);
  // Makes the next visible update resolve the look again.
  void ResetAppliedLook() {
    applied_state_ = kNoState;
    applied_event_status_ = kNoEventStatus;
  }
  void ResolveLook();

  void SetBlendMode(uint32_t mode) { blend_mode_ = mode; }
  void SetColour(uint32_t corner, const Colour& c) {
    if (corner < 4) colours_[corner] = c;
  }
  void SetColours(const Colour& c) { colours_[0] = colours_[1] = colours_[2] = colours_[3] = c; }
  // (left u, top v, right u, bottom v).
  void SetTextureRect(float l, float t, float r, float b) { rect_[0] = l, rect_[1] = t, rect_[2] = r, rect_[3] = b; }
  void SetMaskRect(float l, float t, float r, float b) {
    mask_rect_[0] = l, mask_rect_[1] = t, mask_rect_[2] = r, mask_rect_[3] = b;
  }
  void SetSkew(float x, float y) { skew_x_ = x, skew_y_ = y; }
  void SetPieRate(float rate) { pie_rate_ = rate; }
  void SetMaskRotation(float radians) { mask_rotation_ = radians; }
  void SetTiling(uint32_t flags) { tiling_ = flags; }

  uint32_t blend_mode() const { return blend_mode_; }
  const Texture* texture() const { return texture_; }
  const Texture* mask_texture() const { return mask_; }
  const Colour& colour(uint32_t corner) const { return colours_[corner & 3]; }
  const float* texture_rect() const { return rect_; }
  const Texture* effective_texture() const { return effective_texture_; }
  const Colour& effective_colour(uint32_t corner) const { return effective_colours_[corner & 3]; }
  const float* effective_rect() const { return effective_rect_; }
  const StatusLook* state_look(uint32_t state) const {
    return state >= 1 && state <= kStateLooks ? state_looks_[state - 1] : nullptr;
  }
  const StatusLook* event_look(uint32_t status) const {
    return status >= 1 && status <= kEventLooks ? event_looks_[status - 1] : nullptr;
  }
  float skew_x() const { return skew_x_; }
  float skew_y() const { return skew_y_; }

 private:
  StatusLook* LookOf(StatusLook** table, uint32_t count, uint32_t index, bool create);
  void ResetEffective();
  void ApplyLook(const StatusLook& look);
  void FreeLook(StatusLook*& look);
  void AddPieFill(const float corners[4][3], const Colour* colours, const float (*uv)[2]);
  void EmitQuad(const float p[4][3], const float c[4][4], const float (*uv)[4][2]);

  uint32_t blend_mode_ = kBlendAlpha;
  const Texture* texture_ = nullptr;
  const Texture* mask_ = nullptr;
  Colour colours_[4];
  float rect_[4] = {0, 0, 1, 1};
  float mask_rect_[4] = {0, 0, 1, 1};
  float skew_x_ = 0, skew_y_ = 0;
  float pie_rate_ = 1.0f;
  float mask_rotation_ = 0;
  uint32_t applied_state_ = kNoState;
  uint32_t applied_event_status_ = kNoEventStatus;
  const Texture* effective_texture_ = nullptr;
  Colour effective_colours_[4];
  float effective_rect_[4] = {0, 0, 1, 1};
  StatusLook* state_looks_[kStateLooks] = {};
  StatusLook* event_looks_[kEventLooks] = {};
  uint32_t tiling_ = 0;
};

}  // namespace ext::ui
