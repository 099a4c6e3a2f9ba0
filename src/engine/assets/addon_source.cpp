#include "engine/assets/addon_source.h"

#include "host/client/client.h"

namespace zk {

int ClientAddonSource::Count() { return host::client::IsRunning() ? host::client::AddonCount() : 0; }

bool ClientAddonSource::Entry(int index, uint32_t* app_id, bool* available, char* name, int capacity) {
  return host::client::IsRunning() && host::client::AddonAt(index, app_id, available, name, capacity);
}

}  // namespace zk
