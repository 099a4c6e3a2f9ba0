#pragma once
// Where the add-on manager learns which add-ons are installed: the platform client's
// list of (application id, name) entries.
#include <cstdint>

namespace zk {

class AddonSource {
 public:
  virtual ~AddonSource() = default;
  virtual int Count() = 0;
  // False when entry `index` has no data.
  virtual bool Entry(int index, uint32_t* app_id, bool* available, char* name, int capacity) = 0;
};

// The local platform client's add-on list; empty while the client is not running.
class ClientAddonSource : public AddonSource {
 public:
  int Count() override;
  bool Entry(int index, uint32_t* app_id, bool* available, char* name, int capacity) override;
};

}  // namespace zk
