#include "ui/drawn/control_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "graphics_device/input_layout_cache.h"
#include "graphics_device/render_state.h"
#include "scene/display/constant_buffer_names.h"
#include "scene/display/quad_writers.h"
#include "scene/display/shader_set.h"
#include "ui/drawn/draw_base_control.h"
#include "ui/movie/movie_player.h"
#include "ui/text/font.h"
#include "ui/text/text_object.h"

namespace ext::ui {

namespace {

constexpr uint32_t kMaterialSlot = 1;

qor::gfx::BlendStateSlot* BlendState(uint32_t mode) {
  switch (mode) {
    case kBlendOff: return qor::gfx::BlendOpaque();
    case kBlendAlpha: return qor::gfx::BlendAlpha();
    case kBlendAdd: return qor::gfx::BlendAdditive();
    case kBlendMultiply: return qor::gfx::BlendMultiply();
    case kBlendSubtract: return qor::gfx::BlendSubtract();
    case kBlendAlphaAdd: return qor::gfx::BlendAdditiveAlpha();
    case kBlendPremultiplied: return qor::gfx::BlendPremultiplied();
    default: return nullptr;
  }
}

// Truncated toward zero; a rectangle reaching left of or above the screen is cut there,
// and a zero or negative size becomes an empty rectangle, which lets no pixel through.
qor::gfx::RectU32 DeviceScissor(const ScissorRect* r) {
  if (r == nullptr) {
    const Vec2 s = ScreenSize();
    return {0, 0, uint32_t(s.x), uint32_t(s.y)};
  }
  auto trunc = [](float f) {
    if (!(f == f)) return 0.0;  // NaN
    return std::trunc(double(f));
  };
  double x = trunc(r->v[0]), y = trunc(r->v[1]), w = trunc(r->v[2]), h = trunc(r->v[3]);
  if (x < 0) w += x, x = 0;
  if (y < 0) h += y, y = 0;
  auto clampu = [](double v) { return uint32_t(std::clamp(v, 0.0, 4294967295.0)); };
  return {clampu(x), clampu(y), clampu(w), clampu(h)};
}

}  // namespace

bool WriteColourQuad(DynamicGeometryBuffer& buffer, uint32_t first, const float corners[4][3],
                     const float colours[4][4]) {
  return qor::gfxt::WriteQuadPositions(buffer, first, corners, colours[0]) &&
         qor::gfxt::WriteQuadCornerColors(buffer, first, colours);
}

struct ControlRenderer::PooledText {
  qor::gfxt::TextObject object;
  uint8_t in_use = 0;
};

ControlRenderer::ControlRenderer(uint32_t textured_quads, uint32_t colour_quads, uint32_t dual_quads,
                                 uint32_t text_objects, uint32_t commands, qor::memory::AllocatorBase* allocator)
    : allocator_(allocator != nullptr ? allocator : qor::memory::GlobalAllocator()) {
  const uint32_t ids[3] = {kTexturedShader, kColourShader, kDualTexturedShader};
  const uint32_t formats[3] = {kTexturedFormat, kColourFormat, kDualTexturedFormat};
  const uint32_t quads[3] = {textured_quads, colour_quads, dual_quads};
  for (uint32_t i = 0; i < 3; ++i) {
    mesh_drawable_[i] =
        meshes_[i].Create(ids[i], DynamicGeometryBuffer::kQuads, quads[i], formats[i], DynamicGeometryBuffer::kDynamic,
                          allocator_);
    meshes_[i].set_constant_buffer_name(kMeshConstantsId);
    // Without the shader set the quads are still collected (and counted); nothing is drawn.
    if (!mesh_drawable_[i]) {
      meshes_[i].geometry().Create(DynamicGeometryBuffer::kQuads, quads[i], formats[i], 0, allocator_);
    }
  }
  if (text_objects > 0) {
    void* m = allocator_->Allocate(uint64_t(text_objects) * sizeof(PooledText), alignof(PooledText));
    if (m != nullptr) {
      texts_ = static_cast<PooledText*>(m);
      text_count_ = text_objects;
      for (uint32_t i = 0; i < text_count_; ++i) {
        PooledText* t = new (&texts_[i]) PooledText();
        t->object.Init(nullptr, allocator_);
        t->object.CreateRubyObject();
      }
    }
  }
  if (commands > 0) {
    commands_ = static_cast<DrawCommand*>(allocator_->Allocate(uint64_t(commands) * sizeof(DrawCommand), 16));
    snapshots_ = static_cast<TextSnapshot*>(allocator_->Allocate(uint64_t(commands) * sizeof(TextSnapshot), 16));
    range_capacity_ = commands * 8;
    ranges_ = static_cast<TextRange*>(allocator_->Allocate(uint64_t(range_capacity_) * sizeof(TextRange), 16));
    if (commands_ != nullptr && snapshots_ != nullptr && ranges_ != nullptr) {
      command_capacity_ = commands;
      for (uint32_t i = 0; i < commands; ++i) {
        new (&commands_[i]) DrawCommand();
        new (&snapshots_[i]) TextSnapshot();
      }
    } else {
      range_capacity_ = 0;
    }
  }
}

ControlRenderer::~ControlRenderer() {
  if (commands_ != nullptr) allocator_->Free(commands_);
  if (snapshots_ != nullptr) allocator_->Free(snapshots_);
  if (ranges_ != nullptr) allocator_->Free(ranges_);
  for (qor::gfxt::DynamicMesh& m : meshes_) m.Release();
  for (uint32_t i = 0; i < text_count_; ++i) {
    texts_[i].object.Release();
    texts_[i].~PooledText();
  }
  if (texts_ != nullptr) allocator_->Free(texts_);
  if (movie_ != nullptr) {
    movie_->~MoviePlayer();
    allocator_->Free(movie_);
  }
  text_constants_.Release();
}

// Draw list ----------------------------------------------------------------------------

void ControlRenderer::Register(DrawBaseControl* control, DrawBaseControl* hint) {
  lock_.Enter();
  const uint32_t p = control->draw_priority_;
  if (head_ == nullptr) {
    head_ = control;
    control->previous_ = control->next_ = nullptr;
  } else if (p < head_->draw_priority_) {
    control->previous_ = nullptr;
    control->next_ = head_;
    head_->previous_ = control;
    head_ = control;
  } else {
    // The list is sorted, so the last control of priority <= p is found from any listed
    // start: back while the start is higher, then on while the next is not higher. From
    // the head that is the plain walk; from a re-sorted control's old neighbour it is a
    // few steps when the priorities keep their order.
    DrawBaseControl* at = hint != nullptr ? hint : head_;
    while (at->previous_ != nullptr && at->draw_priority_ > p) at = at->previous_;
    while (at->next_ != nullptr && at->next_->draw_priority_ <= p) at = at->next_;
    control->previous_ = at;
    control->next_ = at->next_;
    if (at->next_ != nullptr) at->next_->previous_ = control;
    at->next_ = control;
  }
  lock_.Leave();
}

void ControlRenderer::Reposition(DrawBaseControl* control) {
  lock_.Enter();
  const uint32_t p = control->draw_priority_;
  DrawBaseControl *prev = control->previous_, *next = control->next_;
  // Still between its neighbours (after equal priorities, before higher ones): no move.
  const bool stays = (prev == nullptr || prev->draw_priority_ <= p) && (next == nullptr || next->draw_priority_ > p);
  lock_.Leave();
  if (stays) return;
  DrawBaseControl* hint = prev != nullptr ? prev : next;
  Unregister(control);
  Register(control, hint);
}

void ControlRenderer::Unregister(DrawBaseControl* control) {
  lock_.Enter();
  if (control->previous_ != nullptr) {
    control->previous_->next_ = control->next_;
  } else if (head_ == control) {
    head_ = control->next_;
  }
  if (control->next_ != nullptr) control->next_->previous_ = control->previous_;
  control->previous_ = control->next_ = nullptr;
  lock_.Leave();
}

// Collection ---------------------------------------------------------------------------

void ControlRenderer::CloseBatch() {
  batch_start_ = kNoBatch;
  batch_quads_ = 0;
}

void ControlRenderer::BeginFrame() {
  if (movie_release_requested_ != 0) {
    if (movie_ != nullptr) {
      movie_->Update();
      if (!movie_->stopping()) {
        movie_->~MoviePlayer();
        allocator_->Free(movie_);
        movie_ = nullptr;
        movie_release_requested_ = 0;
      }
    } else {
      movie_release_requested_ = 0;
    }
  }
  for (qor::gfxt::DynamicMesh& m : meshes_) {
    DynamicGeometryBuffer& g = m.geometry();
    g.halves[g.write_half()].vertex_count = 0;
    g.halves[g.write_half()].draw_count = 0;
  }
  for (int32_t i = 0; i < command_count_; ++i) commands_[i] = DrawCommand();
  command_count_ = 0;
  range_count_ = 0;
  overflow_ = Overflow();
  CloseBatch();
  batch_texture_ = batch_second_ = nullptr;
  batch_blend_ = kBlendAlpha;
  batch_scissor_ = nullptr;
  for (DrawBaseControl* c = head_; c != nullptr; c = c->next_) c->Draw();
  FlushBatch();
  if (movie_answer_requested_ != 0) {
    movie_answer_requested_ = 0;
    bool queued = false;
    for (int32_t i = 0; i < command_count_; ++i) queued |= commands_[i].kind == DrawCommandKind::kMovie;
    if (!queued && movie_ != nullptr) AddMovieCommand(movie_);
  }
}

bool ControlRenderer::SameScissorRect(const ScissorRect* a, const ScissorRect* b) {
  if (a == nullptr || b == nullptr) return a == b;
  for (int i = 0; i < 4; ++i) {
    if (a->v[i] != b->v[i]) return false;
  }
  return true;
}

void ControlRenderer::SetBatchState(const Texture* texture, const Texture* second_texture, uint32_t blend_mode,
                                    const ScissorRect* scissor) {
  if (batch_start_ != kNoBatch && texture == batch_texture_ && second_texture == batch_second_ &&
      blend_mode == batch_blend_ && SameScissorRect(scissor, batch_scissor_)) {
    return;
  }
  FlushBatch();
  batch_texture_ = texture;
  batch_second_ = second_texture;
  batch_blend_ = blend_mode;
  batch_scissor_ = scissor;
}

DrawCommand* ControlRenderer::AppendCommand() {
  if (uint32_t(command_count_) >= command_capacity_) {
    ++overflow_.commands;
    return nullptr;
  }
  return &commands_[command_count_++];
}

void ControlRenderer::FlushBatch() {
  if (batch_start_ == kNoBatch || batch_quads_ == 0) {
    CloseBatch();
    return;
  }
  if (DrawCommand* c = AppendCommand()) {
    c->kind = DrawCommandKind::kGeometry;
    c->scissor = batch_scissor_;
    c->start_vertex = batch_start_;
    c->quad_count = batch_quads_;
    c->texture = batch_texture_;
    c->second_texture = batch_second_;
    c->blend_mode = batch_blend_;
  }
  CloseBatch();
}

uint32_t ControlRenderer::ReserveQuad(MeshIndex mesh) {
  DynamicGeometryBuffer& g = meshes_[mesh].geometry();
  const uint32_t first = g.halves[g.write_half()].vertex_count;
  if (g.AppendVertices(4) == nullptr) {
    ++overflow_.quads;
    return kNoBatch;
  }
  // A batch never spans two meshes: a caller that changed the mesh kind without a new
  // batch state gets a new batch.
  if (batch_start_ != kNoBatch && batch_mesh_ != mesh) FlushBatch();
  if (batch_start_ == kNoBatch) {
    batch_start_ = first;
    batch_mesh_ = mesh;
  }
  ++batch_quads_;
  return first;
}

namespace {

// The quad's four vertices in the corner order 0, 3, 1, 2, written straight into the
// interleaved write half: positions, colours (PackQuadColour's bytes) and the texture
// coordinate sets the mesh has. The vertices were reserved, so every element exists.
void WriteQuad(DynamicGeometryBuffer& g, uint32_t first, const float corners[4][3], const float colours[4][4],
               const float (*uv)[2], const float (*uv2)[2]) {
  static constexpr uint8_t kOrder[4] = {0, 3, 1, 2};
  const uint32_t half = g.write_half(), stride = g.stride();
  uint8_t* pos = g.Element(0, half, first);
  uint8_t* col = g.Element(2, half, first);
  uint8_t* t0 = uv != nullptr ? g.Element(3, half, first) : nullptr;
  uint8_t* t1 = uv2 != nullptr ? g.Element(4, half, first) : nullptr;
  uint32_t packed[4];
  for (int k = 0; k < 4; ++k) packed[k] = qor::gfxt::PackQuadColour(colours[k]);
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t k = kOrder[i], at = i * stride;
    std::memcpy(pos + at, corners[k], 12);
    if (col != nullptr) std::memcpy(col + at, &packed[k], 4);
    if (t0 != nullptr) std::memcpy(t0 + at, uv[k], 8);
    if (t1 != nullptr) std::memcpy(t1 + at, uv2[k], 8);
  }
}

}  // namespace

void ControlRenderer::AddColourQuad(const float corners[4][3], const float colours[4][4]) {
  const uint32_t first = ReserveQuad(kColour);
  if (first != kNoBatch) WriteQuad(meshes_[kColour].geometry(), first, corners, colours, nullptr, nullptr);
}

void ControlRenderer::AddTexturedQuad(const float corners[4][3], const float colours[4][4], const float uv[4][2]) {
  const uint32_t first = ReserveQuad(kTextured);
  if (first != kNoBatch) WriteQuad(meshes_[kTextured].geometry(), first, corners, colours, uv, nullptr);
}

void ControlRenderer::AddDualTexturedQuad(const float corners[4][3], const float colours[4][4], const float uv[4][2],
                                          const float uv2[4][2]) {
  const uint32_t first = ReserveQuad(kDual);
  if (first != kNoBatch) WriteQuad(meshes_[kDual].geometry(), first, corners, colours, uv, uv2);
}

void ControlRenderer::AddTextCommand(qor::gfxt::TextObject* text, float offset_x, float offset_y,
                                     const ScissorRect* scissor) {
  FlushBatch();
  if (DrawCommand* c = AppendCommand()) {
    c->kind = DrawCommandKind::kText;
    c->scissor = scissor;
    c->text = text;
    c->offset_x = offset_x;
    c->offset_y = offset_y;
  }
}

void ControlRenderer::AddModelCommand(qor::node::ModelNode* model, const ScissorRect* scissor) {
  FlushBatch();
  if (DrawCommand* c = AppendCommand()) {
    c->kind = DrawCommandKind::kModel;
    c->scissor = scissor;
    c->model = model;
  }
}

void ControlRenderer::AddMovieCommand(qor::movie::MoviePlayer* player) {
  FlushBatch();
  if (DrawCommand* c = AppendCommand()) {
    c->kind = DrawCommandKind::kMovie;
    c->movie = player;
  }
}

// Upload -------------------------------------------------------------------------------

void ControlRenderer::PrepareMeshes(qor::gfx::CommandContext** context) {
  for (uint32_t i = 0; i < 3; ++i) {
    if (mesh_drawable_[i]) {
      meshes_[i].PrepareFrame(context);
    } else {
      meshes_[i].geometry().Swap();
    }
  }
  SnapshotTexts(context);
}

void ControlRenderer::SnapshotText(const qor::gfxt::TextObject& text, TextDraw* out) {
  using qor::gfxt::TextObject;
  *out = TextDraw();
  qor::gfxt::Font* font = text.font();
  if ((text.flags & TextObject::kHidden) != 0 || text.visible_count == 0 || text.alpha() < 0.01f || font == nullptr) {
    return;
  }
  uint64_t left = UINT64_MAX;
  if (text.visible_count > 0) {
    uint32_t icons_before = 0;
    for (const TextObject::IconRecord& r : text.icons()) icons_before += r.glyph_index < uint32_t(text.visible_count);
    left = (uint64_t(uint32_t(text.visible_count)) - icons_before) * 4;
  }
  out->shader = qor::gfxt::FindShaderSet(text.shader_id());
  out->page = font->page(0);
  out->blend_mode = text.blend_mode;
  float* v = out->constants.values;
  std::copy(&text.transform[0][0], &text.transform[0][0] + 12, v);
  v[24] = v[25] = v[26] = 1.0f;
  v[27] = text.alpha();
  const uint8_t* outline = const_cast<TextObject&>(text).style().outline_color;
  for (int i = 0; i < 4; ++i) v[28 + i] = float(outline[i]) / 255.0f;
  out->first_range = range_count_;
  auto add_range = [&](uint32_t first, uint32_t count) {
    const uint32_t n = uint32_t(std::min<uint64_t>(count, left));
    if (n == 0) return false;
    if (range_count_ >= range_capacity_) {
      ++overflow_.text_ranges;
      return false;
    }
    ranges_[range_count_++] = {first, n};
    left -= n;
    return true;
  };
  if (DynamicGeometryBuffer* g = text.private_geometry()) {
    out->geometry = g;
    add_range(0, text.quad_count() * 4);
  } else if (text.batch() != nullptr && !text.spans().empty()) {
    out->geometry = &text.batch()->geometry();
    text.batch()->geometry().SetDrawCount(uint32_t(std::max(0, text.batch()->high_water())));
    for (qor::gfxt::TextSpan* s : text.spans()) {
      if (left == 0) break;
      if (add_range(s->first, s->count)) s->drawn = 1;
    }
  }
  out->range_count = range_count_ - out->first_range;
}

void ControlRenderer::SnapshotTexts(qor::gfx::CommandContext** context) {
  using qor::gfxt::TextObject;
  for (int32_t i = 0; i < command_count_; ++i) {
    const DrawCommand& c = commands_[i];
    if (c.kind != DrawCommandKind::kText || c.text == nullptr) continue;
    TextSnapshot& s = snapshots_[i];
    s.draw_count = 0;
    const TextObject* parts[2] = {c.text, nullptr};
    if ((c.text->flags & TextObject::kRubyDetached) == 0 && (c.text->flags & TextObject::kRubyStyleSet) != 0) {
      parts[1] = c.text->ruby_object();
    }
    for (const TextObject* t : parts) {
      if (t == nullptr) continue;
      TextDraw& d = s.draws[s.draw_count];
      SnapshotText(*t, &d);
      if (d.range_count == 0 || d.shader == nullptr) continue;
      // The text's geometry goes up now, on the game thread that wrote it.
      DynamicGeometryBuffer* g = const_cast<DynamicGeometryBuffer*>(d.geometry);
      g->Swap();
      g->Upload(context);
      ++s.draw_count;
    }
  }
  if (!text_constants_created_ && range_count_ > 0) {
    text_constants_.Create(qor::gfxt::kMaterialParametersId, sizeof(qor::gfxt::MaterialParameters), 0);
    text_constants_created_ = true;
  }
}

// Replay -------------------------------------------------------------------------------

void ControlRenderer::DrawMesh(qor::gfx::CommandContext& c, const qor::gfxt::ShaderSet* shader,
                               const DynamicGeometryBuffer& g, uint32_t first, uint32_t count, const Texture* t0,
                               const Texture* t1, const Texture* t2) {
  if (shader == nullptr || shader->rigid.empty() || g.vertex_buffers.empty() || g.input_layouts[0] == nullptr) return;
  uint64_t first_index = first, index_count = count;
  if (g.topology == DynamicGeometryBuffer::kQuads) {
    first_index = first_index * 3 / 2;
    index_count = index_count * 3 / 2;
  }
  if (first_index >= g.max_indices || index_count == 0) return;
  index_count = std::min<uint64_t>(index_count, g.max_indices - first_index);
  c.SetGraphicsShader(shader->rigid[0]);
  c.SetPrimitiveTopology(g.primitive_kind);
  c.SetInputLayout(g.input_layouts[0]);
  qor::gfx::BindInputLayoutStreams(c, *g.input_layouts[0], g.vertex_buffers.data());
  c.SetIndexBuffer(g.index_buffer);
  c.SetVSConstantBuffers(kMaterialSlot, text_constants_);
  c.SetPSConstantBuffers(kMaterialSlot, text_constants_);
  c.SetPSSamplers(0, &qor::gfx::SamplerPointClamp);
  const Texture* textures[3] = {t0, t1, t2};
  for (uint32_t i = 0; i < 3 && textures[i] != nullptr; ++i) c.SetPSShaderResources(i, *textures[i]);
  c.DrawIndexed(uint32_t(first_index), uint32_t(index_count));
}

void ControlRenderer::ReplayText(qor::gfx::CommandContext& c, const TextSnapshot& s, float dx, float dy) {
  qor::gfx::CommandContext* slot = &c;
  for (uint32_t k = 0; k < s.draw_count; ++k) {
    const TextDraw& d = s.draws[k];
    qor::gfxt::MaterialParameters block = d.constants;
    block.values[3] += dx;
    block.values[7] += dy;
    qor::gfx::UpdateResource(text_constants_, &slot, &block, sizeof(block));
    if (qor::gfx::BlendStateSlot* b = BlendState(d.blend_mode)) c.SetBlendState(b);
    for (uint32_t r = 0; r < d.range_count; ++r) {
      const TextRange& range = ranges_[d.first_range + r];
      DrawMesh(c, d.shader, *d.geometry, range.first, range.count, d.page, nullptr, nullptr);
    }
  }
}

void ControlRenderer::Render(qor::gfx::CommandContext** context) {
  if (context == nullptr || *context == nullptr) return;
  qor::gfx::CommandContext& c = **context;
  c.SetBlendState(qor::gfx::BlendAlpha());
  c.SetDepthStencilState(qor::gfx::DepthOff(), 0);
  c.SetRasterizerState(qor::gfx::RasterCullNone());
  const ScissorRect* last = nullptr;
  for (int32_t i = 0; i < command_count_; ++i) {
    const DrawCommand& cmd = commands_[i];
    if (i == 0 || !SameScissorRect(cmd.scissor, last)) c.SetScissorRect(DeviceScissor(cmd.scissor));
    last = cmd.scissor;
    switch (cmd.kind) {
      case DrawCommandKind::kGeometry: {
        if (qor::gfx::BlendStateSlot* b = BlendState(cmd.blend_mode)) c.SetBlendState(b);
        MeshIndex m = cmd.texture == nullptr ? kColour : cmd.second_texture == nullptr ? kTextured : kDual;
        qor::gfxt::DynamicMesh& mesh = meshes_[m];
        mesh.textures[0] = m == kColour ? nullptr : cmd.texture;
        mesh.textures[1] = m == kDual ? cmd.second_texture : nullptr;
        mesh.textures[2] = nullptr;
        mesh.Draw(context, cmd.start_vertex, cmd.quad_count * 4);
        break;
      }
      case DrawCommandKind::kText: {
        // The second drawing's offset goes into the snapshot's constants only: the replay
        // never writes the object (the text control places it anew every frame anyway).
        const TextSnapshot& s = snapshots_[i];
        ReplayText(c, s, 0, 0);
        if (cmd.offset_x != 0 || cmd.offset_y != 0) ReplayText(c, s, cmd.offset_x, cmd.offset_y);
        break;
      }
      case DrawCommandKind::kModel:
        // The model is drawn by the scene with its own camera; only the scissor applies.
        break;
      case DrawCommandKind::kMovie:
        if (cmd.movie != nullptr) cmd.movie->Render(context);
        break;
    }
  }
  if (last != nullptr) c.SetScissorRect(DeviceScissor(nullptr));
}

// Text-object pool ---------------------------------------------------------------------

qor::gfxt::TextObject* ControlRenderer::AcquireTextObject() {
  for (uint32_t i = 0; i < text_count_; ++i) {
    PooledText& t = texts_[i];
    if (t.in_use != 0) continue;
    t.in_use = 1;
    qor::gfxt::TextObject& o = t.object;
    if (o.font() != nullptr) {
      o.Clear();
      // The default style: white text, red strong colours, black outline, tab width 4,
      // ruby at half scale and no ruby style.
      qor::gfxt::TextStyleRecord s;
      s.font_id = o.style().font_id;
      // The object's pixel size stays: a zero size would leave an outline font with no
      // glyph size until a style sets one.
      s.pixel_size = o.style().pixel_size;
      const uint8_t white[4] = {255, 255, 255, 255}, red[4] = {255, 0, 0, 255}, black[4] = {0, 0, 0, 255};
      std::memcpy(s.color0, white, 4);
      std::memcpy(s.color1, white, 4);
      std::memcpy(s.strong_color0, red, 4);
      std::memcpy(s.strong_color1, red, 4);
      std::memcpy(s.unused, white, 4);
      std::memcpy(s.outline_color, black, 4);
      s.tab_width = 4;
      s.ruby_scale = 0.5f;
      s.ruby_style_id = qor::gfxt::TextStyleRecord::kNoRubyStyle;
      s.trim_factor = 1.0f;
      o.ApplyTextStyle(&s);
      o.SetScale(1.0f, 1.0f);
    }
    return &o;
  }
  return nullptr;
}

void ControlRenderer::ReleaseTextObject(qor::gfxt::TextObject* text) {
  for (uint32_t i = 0; i < text_count_; ++i) {
    if (&texts_[i].object != text) continue;
    text->Clear();
    texts_[i].in_use = 0;
    return;
  }
}

void ControlRenderer::DetachTextFonts() {
  for (uint32_t i = 0; i < text_count_; ++i) texts_[i].object.SetFont(nullptr);
}

void ControlRenderer::RequestMovieRelease() {
  if (movie_users_ > 0 && --movie_users_ > 0) return;
  movie_release_requested_ = 1;
}

qor::movie::MoviePlayer* ControlRenderer::CreateMoviePlayer() {
  if (movie_ != nullptr) {
    // Another user shares the player; a release asked for before is void.
    ++movie_users_;
    movie_release_requested_ = 0;
    return movie_;
  }
  void* m = allocator_->Allocate(sizeof(qor::movie::MoviePlayer), alignof(qor::movie::MoviePlayer));
  if (m == nullptr) return nullptr;
  movie_ = new (m) qor::movie::MoviePlayer();
  movie_users_ = 1;
  return movie_;
}

}  // namespace ext::ui
