#pragma once
// Root of all layers: owns the object release queue, the map from layer name hash to
// layer and the two built-in layer trees, and runs the once-per-frame layer pass.
#include <cstdint>
#include <vector>

#include "engine/objects/layer_proxy.h"
#include "engine/objects/object_release_queue.h"
#include "engine/util/spin_word.h"
#include "runtime/util/hash_table.h"

namespace zk {

class Layer;

class EngineLayer : public LayerProxy {
 public:
  static const TypeTag kTypeTag;
  static constexpr const char* kName = "zkBuiltIn-EngineLayer";
  static constexpr const char* kGameLayerName = "zkBuiltIn-GameLayer";
  static constexpr const char* kEditorLayerName = "zkBuiltIn-EditorLayer";

  EngineLayer();
  ~EngineLayer() override;

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || LayerProxy::IsA(tag); }

  // The process-wide engine layer, or null outside CreateEngineLayer/DestroyEngineLayer.
  static EngineLayer* Get();

  // The layer pass: releases discarded objects, then walks the game and the editor
  // trees (start, update, readiness).
  void Update() override;

  // Registers the layer under its proxy's name hash; a name already present keeps
  // the earlier layer.
  void RegisterLayer(Layer* layer);
  // Removes the layer's name only when the map entry is this layer.
  void UnregisterLayer(Layer* layer);
  Layer* FindLayer(uint32_t name_hash);
  void QueueDestroyedLayer(Layer* layer);
  void RequestFullRelease(bool deferred);
  void ReleaseDiscardedObjects(bool full);
  // While held, the layer pass and ReleaseDiscardedObjects keep discarded objects queued
  // (tear-down code holds them while it destroys subtrees that still reference each
  // other). Holds nest; the last release flushes the queue fully. The destructor always
  // flushes.
  void HoldDeferredReleases() { ++release_holds_; }
  void ReleaseDeferredReleases();
  uint32_t release_holds() const { return release_holds_; }

  ObjectReleaseQueue& release_queue() { return queue_; }
  Layer* game_layer() const { return game_layer_; }
  Layer* editor_layer() const { return editor_layer_; }
  bool builtin_layers_started() const { return builtin_started_ != 0; }
  uint32_t registered_count();
  // Capacity of each section of the per-frame layer array.
  uint32_t section_capacity() const { return section_capacity_; }

 private:
  void UpdateLayerTree(Layer* root);
  bool CollectLayers(Layer* layer, bool may_ask);
  void ReserveSections(size_t count);

  ObjectReleaseQueue queue_;
  SpinWord destroyed_spin_;
  std::vector<Layer*> destroyed_;
  SpinWord walk_spin_;
  SpinWord names_spin_;
  qor::util::HashTable<Layer*> names_;  // name hash -> layer
  Layer* game_layer_ = nullptr;
  Layer* editor_layer_ = nullptr;
  // Per-frame layer array: all layers (pre-order), layers to ask for readiness,
  // layers to start (post-order). Reused from pass to pass.
  std::vector<Layer*> all_;
  std::vector<Layer*> poll_;
  std::vector<Layer*> start_;
  uint32_t section_capacity_ = 0;
  uint8_t builtin_started_ = 0;
  uint8_t full_release_ = 0;
  uint32_t release_holds_ = 0;
};

// Engine start-up and tear-down of the process-wide engine layer.
EngineLayer* CreateEngineLayer();
void DestroyEngineLayer();

// Registers a freshly linked layer by name.
void ActivateLayer(Layer* layer);
Layer* FindLayer(ObjectName name);
Layer* GetGameLayer();

}  // namespace zk
