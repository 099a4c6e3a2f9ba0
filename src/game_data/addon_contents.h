#pragma once
// Base of the database's selectable add-on lists (costumes, music, photo frames,
// add-on information): asks the add-on manager for a scan, waits for it, enumerates
// the add-ons of the list's kind and loads each entry's data, one step per call.
// Derived lists load and release their entries' data; the base keeps the steps.
#include <cstdint>
#include <vector>

namespace zk {
class NewAssetManager;
}

namespace app::system {

class AddonContents {
 public:
  enum State : uint32_t {
    kReady = 0,    // built, or empty and idle
    kRebuild = 1,  // a rebuild was asked for
    kScanning = 2,
    kLoading = 3,
  };
  struct Entry {
    uint32_t id;      // kind << 28 | number
    uint16_t number;
    uint32_t kind;
    uint32_t file_count;  // entries of the add-on's table
    bool loaded;
  };

  // `kind` 0 lists every add-on. The manager outlives the list.
  AddonContents(zk::NewAssetManager* assets, uint32_t kind) : assets_(assets), kind_(kind) {}
  virtual ~AddonContents() = default;
  AddonContents(const AddonContents&) = delete;
  AddonContents& operator=(const AddonContents&) = delete;

  void RequestRebuild() { state_ = kRebuild; }
  // Scan request, wait and enumeration; true while busy with them.
  bool StepEnumeration();
  // The enumeration steps, then one entry's loading per call; true while busy.
  bool StepLoading();
  // Releases every entry and the list.
  void ReleaseAll();
  // Releases the entries and starts an empty list that asks for a rebuild.
  void Clear();

  State state() const { return state_; }
  // True from the end of a build until the entries are released; each finished build
  // moves the build count, so a holder of derived data can tell it is stale.
  bool built() const { return built_; }
  uint32_t build_count() const { return build_count_; }
  uint32_t size() const { return static_cast<uint32_t>(entries_.size()); }
  const Entry* At(uint32_t i) const { return i < entries_.size() ? &entries_[i] : nullptr; }

 protected:
  zk::NewAssetManager* assets() const { return assets_; }
  // Loads entry i's data; true when it is done (called again until then).
  virtual bool LoadEntry(uint32_t, Entry&) { return true; }
  virtual void ReleaseEntry(uint32_t, Entry&) {}

 private:
  void Enumerate();

  zk::NewAssetManager* assets_;
  uint32_t kind_;
  State state_ = kReady;
  std::vector<Entry> entries_;
  uint32_t next_load_ = 0;
  bool built_ = false;
  uint32_t build_count_ = 0;
};

}  // namespace app::system
