#include "host/client/client.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "host/client/client_state.h"
#include "host/client/store.h"

namespace host::client {
namespace {

std::string Setting(const char* key, const char* fallback) {
  const auto& config = State().config;
  const auto it = config.find(key);
  return it == config.end() ? fallback : it->second;
}

bool Flag(const char* key, bool fallback) {
  const std::string v = Setting(key, fallback ? "1" : "0");
  return v == "1" || v == "true" || v == "on" || v == "yes";
}

uint64_t Number(const char* key, uint64_t fallback) {
  const std::string v = Setting(key, "");
  if (v.empty()) return fallback;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(v.c_str(), &end, 0);
  return end && *end == '\0' ? n : fallback;
}

std::string AchievementsPath() { return DataFolder() + "/achievements.ini"; }

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    item.erase(0, item.find_first_not_of(' '));
    item.erase(item.find_last_not_of(' ') + 1);
    if (!item.empty()) out.push_back(item);
    start = end + 1;
  }
  return out;
}

bool Known(const std::string& name) {
  const auto& schema = State().schema;
  return schema.empty() || std::find(schema.begin(), schema.end(), name) != schema.end();
}

void LoadAddons() {
  auto& addons = State().addons;
  addons.clear();
  for (const std::string& line : ReadLines(DataFolder() + "/addons.ini")) {
    const size_t a = line.find(',');
    const size_t b = a == std::string::npos ? a : line.find(',', a + 1);
    if (b == std::string::npos) continue;
    char* end = nullptr;
    const unsigned long id = std::strtoul(line.c_str(), &end, 10);
    if (end != line.c_str() + a) continue;
    addons.push_back({static_cast<uint32_t>(id), line.substr(a + 1, b - a - 1) == "1", line.substr(b + 1)});
  }
}

}  // namespace

ClientState& State() {
  static ClientState state;
  return state;
}

void Queue(int id, const void* payload, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(payload);
  State().queue.push_back({id, std::vector<unsigned char>(bytes, bytes + size)});
}

std::string DataFolder() {
  if (const char* dir = std::getenv("HOST_CLIENT_DIR"); dir && *dir) return dir;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::string(data) + "/host-client";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/host-client";
}

bool Init(uint32_t default_app_id) {
  ClientState& s = State();
  if (s.running) return true;
  if (const char* mode = std::getenv("HOST_CLIENT"); mode && std::strcmp(mode, "off") == 0) return false;
  s.config = ReadKeyValues(DataFolder() + "/client.ini");
  for (const auto& [k, v] : s.overrides) s.config[k] = v;
  s.default_app_id = default_app_id;
  s.schema = SplitList(Setting("achievements", ""));
  const std::vector<std::string> stored = ReadLines(AchievementsPath());
  s.stored = std::set<std::string>(stored.begin(), stored.end());
  s.unstored.clear();
  s.queue.clear();
  LoadAddons();
  s.running = true;
  return true;
}

void Shutdown() {
  ClientState& s = State();
  s.running = false;
  s.controller_running = false;
  s.queue.clear();
  s.unstored.clear();
}

bool IsRunning() { return State().running; }

void RunCallbacks() {
  ClientState& s = State();
  if (!s.running) return;
  // Callbacks may queue or register more; those wait for the next run.
  std::vector<QueuedCallback> due;
  due.swap(s.queue);
  for (const QueuedCallback& c : due) {
    const auto registrations = s.callbacks;
    for (const auto& r : registrations) {
      if (r.id == c.id) r.fn(r.context, c.id, c.payload.data());
    }
  }
}

uint32_t AppId() { return static_cast<uint32_t>(Number("app_id", State().default_app_id)); }

void RegisterCallback(int callback_id, CallbackFn fn, void* context) {
  if (fn) State().callbacks.push_back({callback_id, fn, context});
}

void UnregisterCallback(int callback_id, CallbackFn fn, void* context) {
  auto& list = State().callbacks;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const auto& r) { return r.id == callback_id && r.fn == fn && r.context == context; }),
             list.end());
}

bool LoggedOn() { return State().running && Flag("logged_on", true); }

uint64_t UserId() {
  if (!State().running) return 0;
  // An individual account in the public universe, as the platform forms ids.
  const uint64_t account = Number("user_id", 1) & 0xFFFFFFFFu;
  return 0x0110000100000000ull | account;
}

bool RequestCurrentStats() {
  if (!LoggedOn()) return false;
  const StatsReceived payload{AppId(), kResultOk};
  Queue(kCallbackStatsReceived, &payload, sizeof(payload));
  return true;
}

uint32_t AchievementCount() {
  const ClientState& s = State();
  if (!s.running) return 0;
  if (!s.schema.empty()) return static_cast<uint32_t>(s.schema.size());
  return static_cast<uint32_t>(Number("achievement_count", 1));
}

bool GetAchievement(const char* name, bool* achieved) {
  ClientState& s = State();
  if (!s.running || !name || !Known(name)) return false;
  if (achieved) *achieved = s.stored.count(name) || s.unstored.count(name);
  return true;
}

bool SetAchievement(const char* name) {
  ClientState& s = State();
  if (!s.running || !name || !Known(name)) return false;
  if (!s.stored.count(name)) s.unstored.insert(name);
  return true;
}

bool StoreStats() {
  ClientState& s = State();
  if (!s.running) return false;
  std::set<std::string> all = s.stored;
  all.insert(s.unstored.begin(), s.unstored.end());
  const bool ok = MakeFolders(DataFolder()) &&
                  WriteLinesAtomic(AchievementsPath(), std::vector<std::string>(all.begin(), all.end()));
  const StatsStored stored{AppId(), ok ? kResultOk : kResultFail};
  Queue(kCallbackStatsStored, &stored, sizeof(stored));
  if (!ok) return false;
  for (const std::string& name : s.unstored) {
    AchievementStored a{AppId(), {}};
    std::strncpy(a.name, name.c_str(), sizeof(a.name) - 1);
    Queue(kCallbackAchievementStored, &a, sizeof(a));
  }
  s.stored = std::move(all);
  s.unstored.clear();
  return true;
}

const char* GameLanguage() {
  const std::string language = State().running ? Setting("language", "english") : "english";
  // Every language answered is kept for the life of the process, so a pointer handed
  // out stays valid and unchanged whatever later calls answer.
  static std::mutex known_mutex;
  static std::set<std::string> known;
  std::lock_guard<std::mutex> lock(known_mutex);
  return known.insert(language).first->c_str();
}

int AddonCount() { return State().running ? static_cast<int>(State().addons.size()) : 0; }

bool AddonAt(int index, uint32_t* app_id, bool* available, char* name, int capacity) {
  const ClientState& s = State();
  if (!s.running || index < 0 || index >= static_cast<int>(s.addons.size())) return false;
  const Addon& a = s.addons[static_cast<size_t>(index)];
  if (app_id) *app_id = a.app_id;
  if (available) *available = a.available;
  if (name && capacity > 0) {
    const size_t n = std::min(a.name.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(name, a.name.data(), n);
    name[n] = '\0';
  }
  return true;
}

bool IsBroadcasting() { return State().running && Flag("broadcasting", false); }

bool ControllerInit() {
  ClientState& s = State();
  if (!s.running || !Flag("controller_init", true)) return false;
  s.controller_running = true;
  return true;
}

bool ControllerShutdown() {
  ClientState& s = State();
  if (!s.controller_running) return false;
  s.controller_running = false;
  return Flag("controller_shutdown_ok", true);
}

bool ControllerRunning() { return State().controller_running; }

int ConnectedControllers(uint64_t* handles, int capacity) {
  if (!State().controller_running) return 0;
  const int count = static_cast<int>(std::min<uint64_t>(Number("controller_count", 0), 16));
  for (int i = 0; i < count && i < capacity; ++i) {
    if (handles) handles[i] = 0x1000 + static_cast<uint64_t>(i);
  }
  return count;
}

}  // namespace host::client
