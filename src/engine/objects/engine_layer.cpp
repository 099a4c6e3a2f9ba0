#include "engine/objects/engine_layer.h"

#include <atomic>
#include <new>

#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "runtime/name_hash.h"

namespace zk {

const TypeTag EngineLayer::kTypeTag{"EngineLayer"};

namespace {
std::atomic<EngineLayer*> g_engine_layer{nullptr};
constexpr uint32_t kSectionStep = 32;

Layer* NewBuiltinLayer(const char* name) {
  auto* proxy = new BuiltinLayer(MakeName(name));
  return new Layer(proxy);
}
}  // namespace

EngineLayer* EngineLayer::Get() { return g_engine_layer.load(std::memory_order_acquire); }

EngineLayer::EngineLayer() : LayerProxy(MakeName(kName)) {
  names_.Reserve(32);
  destroyed_.reserve(8);
  ReserveSections(kSectionStep);
  game_layer_ = NewBuiltinLayer(kGameLayerName);
  RegisterLayer(game_layer_);
  editor_layer_ = NewBuiltinLayer(kEditorLayerName);
  RegisterLayer(editor_layer_);
}

EngineLayer::~EngineLayer() {
  release_holds_ = 0;
  ReleaseDiscardedObjects(true);
  // The queue's own destructor deletes anything queued after this point.
}

void EngineLayer::RegisterLayer(Layer* layer) {
  SpinGuard walk(walk_spin_);
  SpinGuard names(names_spin_);
  const uint32_t hash = layer->proxy()->name_hash();
  if (names_.Find(hash) == nullptr && names_.Insert(hash, layer) == nullptr) throw std::bad_alloc();
}

void EngineLayer::UnregisterLayer(Layer* layer) {
  SpinGuard walk(walk_spin_);
  SpinGuard names(names_spin_);
  const uint32_t hash = layer->proxy()->name_hash();
  // Another live layer may carry the same name and own the entry.
  Layer** entry = names_.Find(hash);
  if (entry != nullptr && *entry == layer) names_.Remove(hash);
}

Layer* EngineLayer::FindLayer(uint32_t name_hash) {
  SpinGuard names(names_spin_);
  Layer** entry = names_.Find(name_hash);
  return entry ? *entry : nullptr;
}

uint32_t EngineLayer::registered_count() {
  SpinGuard names(names_spin_);
  return names_.count();
}

void EngineLayer::QueueDestroyedLayer(Layer* layer) {
  {
    SpinGuard guard(destroyed_spin_);
    destroyed_.push_back(layer);
  }
  UnregisterLayer(layer);
}

void EngineLayer::RequestFullRelease(bool deferred) {
  if (deferred) {
    full_release_ = 1;
    return;
  }
  full_release_ = 0;
  ReleaseDiscardedObjects(true);
}

void EngineLayer::ReleaseDeferredReleases() {
  if (release_holds_ == 0) return;
  if (--release_holds_ == 0) ReleaseDiscardedObjects(true);
}

void EngineLayer::ReleaseDiscardedObjects(bool full) {
  if (release_holds_ != 0) return;
  // Detached tickers leave every prerequisite list before their memory goes.
  if (TickManager* ticks = TickManager::Get()) ticks->PruneLinks();
  std::vector<Layer*> layers;
  {
    SpinGuard guard(destroyed_spin_);
    layers.swap(destroyed_);
  }
  for (Layer* layer : layers) delete layer;
  if (!layers.empty()) {
    // Hand the storage back for reuse unless destructors queued more layers meanwhile.
    layers.clear();
    SpinGuard guard(destroyed_spin_);
    if (destroyed_.empty()) destroyed_.swap(layers);
  }
  queue_.Release(full);
}

void EngineLayer::ReserveSections(size_t count) {
  if (count <= section_capacity_) return;
  section_capacity_ = static_cast<uint32_t>((count + kSectionStep - 1) / kSectionStep * kSectionStep);
  all_.reserve(section_capacity_);
  poll_.reserve(section_capacity_);
  start_.reserve(section_capacity_);
}

void EngineLayer::Update() {
  const bool full = full_release_ != 0;
  full_release_ = 0;
  ReleaseDiscardedObjects(full);
  UpdateLayerTree(game_layer_);
  UpdateLayerTree(editor_layer_);
  builtin_started_ = (game_layer_->started() && editor_layer_->started()) ? 1 : 0;
}

void EngineLayer::UpdateLayerTree(Layer* root) {
  {
    SpinGuard walk(walk_spin_);
    all_.clear();
    poll_.clear();
    start_.clear();
    CollectLayers(root, true);
  }
  // Sections are sized from what was collected, so a tree holding more layers than
  // registered names (two live layers may share a name) still fits.
  ReserveSections(all_.size());
  // No step runs under the walk word, so steps may create, register and destroy
  // layers; those changes show in the next pass.
  for (size_t i = 0; i < start_.size(); ++i) start_[i]->Start();
  for (size_t i = 0; i < all_.size(); ++i) all_[i]->Update();
  for (size_t i = 0; i < poll_.size(); ++i) poll_[i]->PollReady();
}

bool EngineLayer::CollectLayers(Layer* layer, bool may_ask) {
  bool ready = layer->ready();
  if (!ready && may_ask) {
    poll_.push_back(layer);
    may_ask = false;
  }
  all_.push_back(layer);
  for (Layer* child = layer->first_child(); child != nullptr; child = child->next_sibling()) {
    if (!CollectLayers(child, may_ask)) ready = false;
  }
  if (ready && !layer->started()) start_.push_back(layer);
  return ready;
}

EngineLayer* CreateEngineLayer() {
  auto* layer = new EngineLayer();
  g_engine_layer.store(layer, std::memory_order_release);
  return layer;
}

void DestroyEngineLayer() {
  EngineLayer* engine = EngineLayer::Get();
  if (engine == nullptr) return;
  if (Layer* game = engine->FindLayer(qor::util::NameHash(EngineLayer::kGameLayerName))) game->Destroy();
  if (Layer* editor = engine->FindLayer(qor::util::NameHash(EngineLayer::kEditorLayerName))) editor->Destroy();
  delete engine;
  g_engine_layer.store(nullptr, std::memory_order_release);
}

void ActivateLayer(Layer* layer) {
  if (EngineLayer* engine = EngineLayer::Get()) engine->RegisterLayer(layer);
}

Layer* FindLayer(ObjectName name) {
  EngineLayer* engine = EngineLayer::Get();
  return engine ? engine->FindLayer(name.hash) : nullptr;
}

Layer* GetGameLayer() { return FindLayer(MakeName(EngineLayer::kGameLayerName)); }

}  // namespace zk
