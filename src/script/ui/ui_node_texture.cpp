// "ui_node" methods of textures: pictures, bars and frames, masks, status looks, and the
// texture window of set_uv_from_pos.
#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/assets/asset_texture_kind.h"
#include "graphics_device/pixel_buffer.h"
#include "script/ui/script_ui_node.h"
#include "script/ui/ui_node_methods.h"
#include "script/ui/ui_node_values.h"
#include "ui/drawn/picture_control.h"
#include "ui/drawn/picture_list_control.h"

namespace app::system {

using namespace AngelScript;
using ext::ui::BaseControl;
using ext::ui::PictureControl;
using ext::ui::PictureListControl;
using ext::ui::Texture;

namespace {

// How a texture call sets the slices and take-size flags of the bar and frame controls.
enum class Form { kPlain, kFlags, kFractions, kInfo };

constexpr float kThird = 0.33f, kTwoThirds = 0.67f;

PictureControl* Picture(ScriptUINode* self) {
  BaseControl* c = self->control();
  return c != nullptr && c->type() == 5 ? dynamic_cast<PictureControl*>(c) : nullptr;
}
PictureListControl* PictureList(ScriptUINode* self) {
  BaseControl* c = self->control();
  return c != nullptr && c->IsPictureList() ? dynamic_cast<PictureListControl*>(c) : nullptr;
}

void ApplyTexture(ScriptUINode* self, const Texture* t, Form form, bool w, bool h, float a, float b) {
  BaseControl* c = self->control();
  if (c == nullptr) return;
  const bool keep = form == Form::kInfo;
  const uint32_t type = c->type();
  if (type == 5) {
    auto* p = dynamic_cast<PictureControl*>(c);
    if (p == nullptr || form == Form::kInfo) return;
    if (form == Form::kFlags) {
      p->SetTexture(t, w, h);
    } else if (form == Form::kFractions) {
      p->SetTexture(t, true, true);
    } else {
      // Set directly: the picture takes the texture's size, and none leaves it as it is.
      p->SetTexture(t, false, false);
      if (t != nullptr) p->SetSize({float(t->width), float(t->height)});
    }
    return;
  }
  // Bars: horizontal ones take their height, vertical ones their width, unless told.
  const bool vertical = type == 8 || type == 9;
  const bool fw = form == Form::kFlags ? w : vertical;
  const bool fh = form == Form::kFlags ? h : !vertical;
  const bool fractions = form == Form::kFractions;
  switch (type) {
    case 6:
    case 8: {
      const float s = fractions ? a : 0.5f;
      if (type == 6) {
        if (auto* bar = dynamic_cast<ext::ui::HorizontalBarControl*>(c)) bar->SetTexture(t, 0, s, s, fw, fh, keep);
      } else if (auto* bar = dynamic_cast<ext::ui::VerticalBarControl*>(c)) {
        bar->SetTexture(t, 0, s, s, fw, fh, keep);
      }
      break;
    }
    case 7:
    case 9: {
      const float s1 = fractions ? a : kThird, s2 = fractions ? b : kTwoThirds;
      if (type == 7) {
        if (auto* bar = dynamic_cast<ext::ui::HorizontalBar5Control*>(c)) bar->SetTexture(t, 0, s1, s1, s2, s2, fw, fh, keep);
      } else if (auto* bar = dynamic_cast<ext::ui::VerticalBar5Control*>(c)) {
        bar->SetTexture(t, 0, s1, s1, s2, s2, fw, fh, keep);
      }
      break;
    }
    case 11:
      if (auto* frame = dynamic_cast<ext::ui::Window9Control*>(c)) {
        const ext::ui::Vec2 first = fractions ? ext::ui::Vec2{a, a} : ext::ui::Vec2{0.5f, 0.5f};
        const ext::ui::Vec2 second = fractions ? ext::ui::Vec2{b, b} : ext::ui::Vec2{0.5f, 0.5f};
        const bool flags = form == Form::kFlags;
        frame->SetTexture(t, 0, first, second, flags && w, flags && h, keep);
      }
      break;
    default:
      break;  // a Window4Control and other controls take no texture here
  }
}

void SetTexture(ScriptUINode* self, uint32_t id) { ApplyTexture(self, ScreenTexture(id), Form::kPlain, false, false, 0, 0); }
void SetTextureFlags(ScriptUINode* self, uint32_t id, bool w, bool h) {
  ApplyTexture(self, ScreenTexture(id), Form::kFlags, w, h, 0, 0);
}
void SetTextureFractions(ScriptUINode* self, uint32_t id, float a, float b) {
  ApplyTexture(self, ScreenTexture(id), Form::kFractions, false, false, a, b);
}
// A texture of the screen's records, or the handle of a loaded texture asset (what the
// costume and photo-frame lists give for their entries); any other value is ignored.
void SetTexturePointer(ScriptUINode* self, uint64_t value) {
  const Texture* t = ScreenTexturePointer(value);
  if (t == nullptr && value <= UINT32_MAX) t = zk::FindTexture(static_cast<zk::AssetHandle>(value));
  if (t != nullptr) ApplyTexture(self, t, Form::kPlain, false, false, 0, 0);
}
void SetTextureInfo(ScriptUINode* self, uint32_t id) { ApplyTexture(self, ScreenTexture(id), Form::kInfo, false, false, 0, 0); }
void SetTextureNamed(ScriptUINode* self, const std::string& name) { SetTexture(self, TextureId(name)); }
void SetTextureNamedFlags(ScriptUINode* self, const std::string& name, bool w, bool h) {
  SetTextureFlags(self, TextureId(name), w, h);
}
void SetTextureNamedFractions(ScriptUINode* self, const std::string& name, float a, float b) {
  SetTextureFractions(self, TextureId(name), a, b);
}
void SetTextureInfoNamed(ScriptUINode* self, const std::string& name) { SetTextureInfo(self, TextureId(name)); }

void SetMaskTexture(ScriptUINode* self, uint32_t id) {
  if (PictureControl* p = Picture(self)) p->SetMaskTexture(ScreenTexture(id), true, true);
}
void SetMaskTextureNamed(ScriptUINode* self, const std::string& name) { SetMaskTexture(self, TextureId(name)); }

// Statuses 1-13 are states, 14-17 event statuses 1-4; others are ignored.
void SetStatusTexture(ScriptUINode* self, uint32_t status, uint32_t id) {
  if (status < 1 || status > 17) return;
  const Texture* t = ScreenTexture(id);
  if (PictureControl* p = Picture(self)) {
    status < 14 ? p->SetStatusTexture(status, t) : p->SetEventStatusTexture(status - 13, t);
  } else if (PictureListControl* l = PictureList(self)) {
    status < 14 ? l->SetStatusTexture(status, t) : l->SetEventStatusTexture(status - 13, t);
  }
}
void SetStatusTextureNamed(ScriptUINode* self, uint32_t status, const std::string& name) {
  SetStatusTexture(self, status, TextureId(name));
}

}  // namespace

// The window of the picture's texture centred on (x, y) texels from its centre at zoom z,
// never wider than the texture; each edge clamped to [0, 1].
void SetUvFromPos(ScriptUINode* self, float x, float y, float z) {
  PictureControl* p = Picture(self);
  if (p == nullptr || p->texture() == nullptr || !(z > 0)) return;
  const float tw = float(p->texture()->width), th = float(p->texture()->height);
  if (tw <= 0 || th <= 0) return;
  const float w = p->size().x, h = p->size().y;
  if (w / z > tw) z = w / tw;
  if (h / z > th) z = h / th;
  const float hw = w * 0.5f / z, hh = h * 0.5f / z;
  if (x - hw < -tw / 2) x = hw - tw / 2;
  if (x + hw > tw / 2) x = tw / 2 - hw;
  if (y - hh < -th / 2) y = hh - th / 2;
  if (y + hh > th / 2) y = th / 2 - hh;
  const auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  p->SetTextureRect(unit((x - hw) / tw + 0.5f), unit((y - hh) / th + 0.5f), unit((x + hw) / tw + 0.5f),
                    unit((y + hh) / th + 0.5f));
  p->ResetAppliedLook();
}

void AppendTextureMethods(std::vector<UiNodeMethod>& rows) {
  rows.insert(rows.end(), {
      {"void set_texture(uint)", asFUNCTION(SetTexture)},
      {"void set_texture(uint,bool,bool)", asFUNCTION(SetTextureFlags)},
      {"void set_texture(uint,float,float)", asFUNCTION(SetTextureFractions)},
      {"void set_texture(vptr)", asFUNCTION(SetTexturePointer)},
      {"void set_texture_info(uint)", asFUNCTION(SetTextureInfo)},
      {"void set_texture(const string &in)", asFUNCTION(SetTextureNamed)},
      {"void set_texture(const string &in,bool,bool)", asFUNCTION(SetTextureNamedFlags)},
      {"void set_texture(const string &in,float,float)", asFUNCTION(SetTextureNamedFractions)},
      {"void set_texture_info(const string &in)", asFUNCTION(SetTextureInfoNamed)},
      {"void set_mask_texture(const string &in)", asFUNCTION(SetMaskTextureNamed)},
      {"void set_mask_texture(uint)", asFUNCTION(SetMaskTexture)},
      {"void set_status_texture(uint,const string &in)", asFUNCTION(SetStatusTextureNamed)},
      {"void set_status_texture(uint,uint)", asFUNCTION(SetStatusTexture)},
      {"void set_uv_from_pos(float,float,float)", asFUNCTION(SetUvFromPos)},
  });
}

}  // namespace app::system
