#include "platform/platform_client.h"

#include <cstdio>

#include "host/client/client.h"
#include "platform/achievement.h"
#include "platform/save_folder.h"

namespace qor::system {
namespace {

bool* g_client_flag = nullptr;
memory::AllocatorBase* g_client_allocator = nullptr;

// Names the save folder after the user's account while the client runs.
class ClientAccountSource final : public SaveAccountSource {
 public:
  bool GetAccountId(uint32_t* id) override {
    if (!host::client::IsRunning()) return false;
    *id = GetPlatformAccountId();
    return true;
  }
};

ClientAccountSource g_account_source;

}  // namespace

bool* CreatePlatformClient(memory::AllocatorBase* allocator) {
  if (!g_client_flag) {
    g_client_allocator = allocator ? allocator : memory::DefaultAllocator();
    g_client_flag = memory::New<bool>(g_client_allocator, false);
    if (!g_client_flag) return nullptr;
    InitializePlatformClient(g_client_flag);
    SetSaveAccountSource(&g_account_source);
  }
  return g_client_flag;
}

void InitializePlatformClient(bool* flag) {
  *flag = false;
  if (!host::client::Init(kApplicationPlatformId)) return;  // the game runs without the platform
  (void)host::client::AppId();
  *flag = host::client::ControllerInit();
}

bool ShutdownPlatformClient() {
  if (!g_client_flag) return true;
  SetSaveAccountSource(nullptr);
  bool controller_stopped = true;
  if (*g_client_flag) {
    // A failed controller shut-down does not end the process on the spot: the client and
    // the rest of the tear-down still run, and the caller ends with a failing exit code.
    controller_stopped = host::client::ControllerShutdown();
    if (!controller_stopped) std::fprintf(stderr, "platform client: the controller interface failed to shut down\n");
    host::client::Shutdown();
    *g_client_flag = false;
  } else if (host::client::IsRunning()) {
    host::client::Shutdown();  // started without its controller interface
  }
  memory::Delete(g_client_allocator, g_client_flag);
  g_client_flag = nullptr;
  g_client_allocator = nullptr;
  return controller_stopped;
}

void RunPlatformCallbacks() {
  if (g_client_flag && *g_client_flag) host::client::RunCallbacks();
}

void UpdatePlatformServices() {
  if (Achievement* service = GetAchievementService()) service->StoreStats();
  RunPlatformCallbacks();
}

bool IsPlatformClientRunning() { return g_client_flag && *g_client_flag; }

uint32_t GetPlatformAccountId() {
  if (!host::client::IsRunning()) return 0;
  return static_cast<uint32_t>(host::client::UserId() & 0xFFFFFFFFu);
}

const char* GetPlatformGameLanguage() { return host::client::GameLanguage(); }

}  // namespace qor::system
