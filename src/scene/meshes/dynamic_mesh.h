#pragma once
// Geometry the CPU writes every frame, drawn two ways: DynamicMesh draws itself through a
// command context with a shader set, a material block and up to three textures (text,
// user-interface controls, movie views, debug drawing); DynamicMeshComponent is a
// rendering-object group with one draw item placed in the scene graph (effects).
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/handle_slots.h"
#include "runtime/memory/allocated_array.h"
#include "scene/display/constant_buffer_names.h"
#include "scene/meshes/dynamic_geometry_buffer.h"
#include "scene/meshes/material.h"
#include "scene/nodes/rendering_object.h"

namespace qor::gfx {
class PixelBuffer;
}

namespace qor::gfxt {

class ShaderSet;

class DynamicMesh {
 public:
  DynamicMesh() = default;
  ~DynamicMesh();
  DynamicMesh(const DynamicMesh&) = delete;
  DynamicMesh& operator=(const DynamicMesh&) = delete;

  // Creates the geometry and binds the set's rigid pair 0. False, creating nothing, when
  // the id names no loaded set: the mesh stays inert and draws nothing.
  bool Create(uint32_t shader_set_id, uint32_t topology, uint32_t primitive_count, uint32_t format, uint32_t flags,
              memory::AllocatorBase* allocator);
  // Binds another set's rigid pair 0 and its input layout for later draws; false, keeping
  // the current set, when the mesh was never created or the id names no loaded set.
  bool SetShaderSet(uint32_t shader_set_id);
  // Draws `count` vertices from `first` of the published half; count 0 draws what the
  // half holds from `first` (nothing when that is not more than first).
  void Draw(gfx::CommandContext** context, uint32_t first, uint32_t count);
  // As Draw, binding the given states (null: left as they are) and the given buffer as
  // vertex-stage constant buffer 0.
  void DrawWithStates(gfx::CommandContext** context, uint32_t first, uint32_t count, const gfx::ConstantBuffer* view,
                      const gfx::BlendStateSlot* blend, const gfx::DepthStencilStateSlot* depth,
                      const gfx::RasterizerStateSlot* raster);
  void Release();
  // The frame's GPU work before a draw: publishes pending geometry, creates the material
  // buffer on first use, uploads the material block when changed and uploads the geometry.
  void PrepareFrame(gfx::CommandContext** context);

  DynamicGeometryBuffer& geometry() { return geometry_; }
  // The material block without marking it changed.
  const MaterialParameters& material_values() const { return material_.data; }
  MaterialParameters& material_data() {
    material_.dirty = 1;
    return material_.data;
  }
  // The name the material buffer is created under on first use: "MaterialParameters"
  // unless a user of the mesh names it otherwise before its first upload.
  void set_constant_buffer_name(uint32_t name_id) { constant_buffer_name_ = name_id; }
  const gfx::ConstantBuffer& material_buffer() const { return material_.buffer; }
  bool single_buffered() const { return single_buffered_; }
  const ShaderSet* shader_set() const { return shader_set_; }
  // Pixel-stage textures of slots 0-2; a null ends the list.
  const gfx::PixelBuffer* textures[3] = {nullptr, nullptr, nullptr};

 private:
  void Record(gfx::CommandContext& context, uint32_t first, uint32_t count, gfx::CommandContext** slot);

  memory::AllocatorBase* allocator_ = nullptr;
  DynamicGeometryBuffer geometry_;
  TConstantBuffer<MaterialParameters> material_;
  uint32_t constant_buffer_name_ = kMaterialParametersId;
  ShaderSet* shader_set_ = nullptr;
  bool single_buffered_ = false;
};

class DynamicMeshComponent : public MeshObjectGroup {
 public:
  DynamicMeshComponent();
  ~DynamicMeshComponent() override;
  DynamicMeshComponent(const DynamicMeshComponent&) = delete;
  DynamicMeshComponent& operator=(const DynamicMeshComponent&) = delete;

  // One LOD, the default distances, no culling beyond the last LOD.
  void Create(uint32_t shader_set_id, uint32_t topology, uint32_t primitive_count, uint32_t format, uint32_t flags,
              memory::AllocatorBase* allocator);
  // A set id naming no loaded set is accepted: the component draws nothing useful.
  void Setup(uint32_t shader_set_id, uint32_t topology, uint32_t primitive_count, uint32_t format, uint32_t flags,
             memory::AllocatorBase* allocator, uint8_t lod_count, const float* distances, uint32_t distance_count,
             bool cull_beyond_last);
  void Release();

  void UpdateConstants(gfx::CommandContext** context) override;
  ItemSpan GetCurrentItems() override { return current_lod <= max_lod ? ItemSpan{&item_, 1} : ItemSpan{}; }
  ItemSpan GetFadingItems() override { return fading_lod <= max_lod ? ItemSpan{&item_, 1} : ItemSpan{}; }

  DynamicGeometryBuffer& geometry() { return geometry_; }
  Material& material() { return material_; }
  // The owner sets the index range and bounds it wants drawn.
  CallableRenderingObject& item() { return item_; }
  uint8_t uses_material_constants = 0;

  // The words the effect runtime keeps on its meshes, written only by render commands:
  // the state (visible, drawn in the secondary pass as well), the changed mark, the pass
  // word and the draw layer (effects draw on layer 250).
  static constexpr uint8_t kStateVisible = 0x01;
  static constexpr uint8_t kStateSecondaryPass = 0x04;
  static constexpr uint8_t kChangedState = 0x02;
  uint8_t state = kStateVisible;
  uint8_t changed = 0;
  uint32_t pass = 0;
  uint8_t draw_layer = 0;
  // The allocator of the last Create call; null until then.
  memory::AllocatorBase* creation_allocator = nullptr;

 private:
  DynamicGeometryBuffer geometry_;
  Material material_;
  MeshRenderingInfo info_;
  CallableRenderingObject item_;
  util::AllocatedArray<TConstantBuffer<LODParameters>> lod_blocks_;
};

}  // namespace qor::gfxt
