#pragma once
// Bars and window frames drawn from one texture cut into pieces: a picture list owns a
// fixed number of pictures ("window0", "window1", ...; not children in the tree, they
// follow the list through their owner link) and lays them out so that the caps or corners
// keep their size and only the middle pieces stretch; a list too small for its caps
// shrinks the caps instead. It spreads a four-corner gradient over its parts and passes
// control state, event status, draw priority and rotation on to them.
#include <cstdint>

#include "ui/controls/base_control.h"
#include "ui/controls/control_parts.h"
#include "ui/drawn/picture_control.h"

namespace ext::ui {

class PictureListControl : public BaseControl, public ControlParts {
 public:
  struct StatusColour {
    Colour colours[4];
    uint8_t multiply[4] = {0, 0, 0, 0};
    uint32_t flags = 0;  // bit 0: the record sets colours
  };
  // Texture rectangle of one part: (left u, top v, right u, bottom v); right < left (or
  // bottom < top) mirrors the piece.
  struct PartRect {
    float v[4];
  };

  PictureListControl(uint32_t type, qor::memory::AllocatorBase* allocator, uint32_t part_count,
                     uint32_t draw_priority, ControlRenderer* renderer);
  PictureListControl(const PictureListControl& other);
  ~PictureListControl() override;

  void Update(float frame_time) override;
  void NotifyDetached() override;
  bool IsPictureList() const override { return true; }
  void SetSize(Vec2 v) override;
  void SetRotateAnchor(Vec2 v) override;
  void SetStatus(uint32_t v) override;
  void SetEventStatus(uint32_t v) override;
  virtual void Layout() = 0;

  void SetDrawPriority(int32_t value, bool relative);
  uint32_t GetDrawPriorityValue() const override { return draw_priority_; }
  void SetDrawPriorityValue(uint32_t value, bool add) override { SetDrawPriority(int32_t(value), add); }

  void SetStatusColour(uint32_t state, const Colour& colour, bool multiply);
  void SetEventStatusColour(uint32_t status, const Colour& colour, bool multiply);
  void SetStatusTexture(uint32_t state, const Texture* texture);
  void SetEventStatusTexture(uint32_t status, const Texture* texture);
  void SetPartTextures(const Texture* texture, const PartRect* rects, bool keep_part_textures);
  void SpreadColours();
  void SetPartRotateAnchors();

  // Layout data: the list's corner colours (top-left, top-right, bottom-right, bottom-left)
  // and its state colour records (1-13 states, 14-17 event statuses 1-4).
  void SetCornerColour(uint32_t corner, const Colour& c) {
    if (corner < 4) corners_[corner] = c;
  }
  void SetStateColourRecord(uint32_t index, const StatusColour& record);
  void SetSkew(float x, float y) { skew_x_ = x, skew_y_ = y; }

  uint32_t part_count() const { return part_count_; }
  PictureControl* part(uint32_t i) const { return i < part_count_ ? parts_[i] : nullptr; }
  const Texture* texture() const { return texture_; }
  uint32_t draw_priority() const { return draw_priority_; }

  // Layout steps: place a part of a horizontal or vertical bar (skew, cross position,
  // cross size), and end a layout (colours spread, rotation anchors).
  void PlaceHorizontal(PictureControl* p);
  void PlaceVertical(PictureControl* p);
  void FinishLayout();

 protected:
  void ApplyBarTexture(const Texture* texture, const PartRect* rects, bool horizontal, bool take_width,
                       bool take_height, bool keep);
  // Stores the size without laying out (the texture setters' take-width/take-height).
  void StoreSize(Vec2 v) { BaseControl::SetSize(v); }
  // Whole-bar sizes from the parts after a texture change.
  Vec2 SumOfWidths() const;
  Vec2 SumOfHeights() const;

  float skew_x_ = 0, skew_y_ = 0;

 private:
  static constexpr uint32_t kColourRecords = 17;
  void FreeRecords();

  PictureControl** parts_ = nullptr;
  uint32_t part_count_ = 0;
  Colour corners_[4];
  ControlRenderer* renderer_;
  uint32_t draw_priority_;
  const Texture* texture_ = nullptr;
  StatusColour* records_[kColourRecords] = {};
};

class HorizontalBarControl : public PictureListControl {
 public:
  HorizontalBarControl(qor::memory::AllocatorBase* a, uint32_t priority, ControlRenderer* r)
      : PictureListControl(6, a, 3, priority, r) {}
  HorizontalBarControl(const HorizontalBarControl& o) = default;
  BaseControl* Clone() const override;
  void Layout() override;
  void SetTexture(const Texture* texture, uint32_t layout, float s1, float s2, bool take_width, bool take_height,
                  bool keep_part_textures);
};

class HorizontalBar5Control : public PictureListControl {
 public:
  HorizontalBar5Control(qor::memory::AllocatorBase* a, uint32_t priority, ControlRenderer* r)
      : PictureListControl(7, a, 5, priority, r) {}
  HorizontalBar5Control(const HorizontalBar5Control& o) = default;
  BaseControl* Clone() const override;
  void Layout() override;
  void SetTexture(const Texture* texture, uint32_t layout, float s1, float s2, float s3, float s4, bool take_width,
                  bool take_height, bool keep_part_textures);
};

class VerticalBarControl : public PictureListControl {
 public:
  VerticalBarControl(qor::memory::AllocatorBase* a, uint32_t priority, ControlRenderer* r)
      : PictureListControl(8, a, 3, priority, r) {}
  VerticalBarControl(const VerticalBarControl& o) = default;
  BaseControl* Clone() const override;
  void Layout() override;
  void SetTexture(const Texture* texture, uint32_t layout, float s1, float s2, bool take_width, bool take_height,
                  bool keep_part_textures);
};

class VerticalBar5Control : public PictureListControl {
 public:
  VerticalBar5Control(qor::memory::AllocatorBase* a, uint32_t priority, ControlRenderer* r)
      : PictureListControl(9, a, 5, priority, r) {}
  VerticalBar5Control(const VerticalBar5Control& o) = default;
  BaseControl* Clone() const override;
  void Layout() override;
  void SetTexture(const Texture* texture, uint32_t layout, float s1, float s2, float s3, float s4, bool take_width,
                  bool take_height, bool keep_part_textures);
};

class Window4Control : public PictureListControl {
 public:
  Window4Control(qor::memory::AllocatorBase* a, uint32_t priority, ControlRenderer* r)
      : PictureListControl(10, a, 4, priority, r) {}
  Window4Control(const Window4Control& o) = default;
  BaseControl* Clone() const override;
  void Layout() override;
  void SetReferenceSize(Vec2 v) { reference_size_ = v; }
  Vec2 reference_size() const { return reference_size_; }

 private:
  Vec2 reference_size_{0, 0};
};

class Window9Control : public PictureListControl {
 public:
  Window9Control(qor::memory::AllocatorBase* a, uint32_t priority, ControlRenderer* r)
      : PictureListControl(11, a, 9, priority, r) {}
  Window9Control(const Window9Control& o) = default;
  BaseControl* Clone() const override;
  void Layout() override;
  // Layouts 0-7 choose plain or mirrored right columns and bottom rows.
  void SetTexture(const Texture* texture, uint32_t layout, Vec2 split1, Vec2 split2, bool take_width, bool take_height,
                  bool keep_part_textures);
  void SetReferenceSize(Vec2 v) { reference_size_ = v; }
  Vec2 reference_size() const { return reference_size_; }

 private:
  Vec2 reference_size_{0, 0};
};

}  // namespace ext::ui
