#pragma once
// State of the local platform client, shared with its test seam. Main thread only.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/client/client.h"

namespace host::client {

struct QueuedCallback {
  int id;
  std::vector<unsigned char> payload;
};

struct Addon {
  uint32_t app_id;
  bool available;
  std::string name;
};

struct ClientState {
  bool running = false;
  bool controller_running = false;
  uint32_t default_app_id = 0;
  std::map<std::string, std::string> overrides;  // test settings over client.ini
  std::map<std::string, std::string> config;
  std::vector<std::string> schema;               // empty: every name is known
  std::set<std::string> stored;                  // achievements on disk
  std::set<std::string> unstored;                // set since the last store
  std::vector<Addon> addons;
  struct Registration {
    int id;
    CallbackFn fn;
    void* context;
  };
  std::vector<Registration> callbacks;
  std::vector<QueuedCallback> queue;
};

ClientState& State();
void Queue(int id, const void* payload, size_t size);

}  // namespace host::client
