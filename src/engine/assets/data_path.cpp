#include "engine/assets/data_path.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/assets/asset_new_manager.h"
#include "runtime/memory/linear_allocator.h"
#include "runtime/memory/thread_scratch_allocator.h"
#include "runtime/message/message_manager.h"

namespace zk {

const char* const AssetFolder[kAssetFolderCount] = {
    "mirra",
    "mirra/shaders",
    "textures",
    "effects",
    "sounds",
    "soundtrack",
    "movie/sofdec2/scenario",
    "movie/subtitles",
    "param",
    "message",
    "message/en_us",
    "addon",
    "textures/character",
    "character/figure",
    "character/action_battle",
    "character/action_living",
    "effects/character/action_battle",
    "effects/character/action_living",
    "character/accessory",
    "textures/character_accessory",
    "character/costume",
    "textures/stage",
    "environs",
    "stage/locate_environ",
    "environs/post_process_volume",
    "environs/gi_volume",
    "environs/reflection_capture",
    "environs/stationary_light",
    "stage/field_figure",
    "stage/gimmick_figure",
    "stage/gimmick_action",
    "stage/navmesh",
    "stage/locate_gimmick",
    "stage/locate_navmesh",
    "stage/locate_enemy",
    "stage/locate_event",
    "stage/locate_mob",
    "stage/locate_move_route",
    "stage/locate_sound",
    "stage/locate_stage_location",
    "stage/packed",
    "event/script",
    "event/talk",
    "event/talk_message",
    "cutscene",
    "effects/cutscene",
    "textures/cutscene",
    "cutscene",
    "ui/script",
    "textures/ui",
    "ui/font",
    "ui",
    "ui/message",
    "movie/sofdec2/menu",
    "ui/photo_frame",
};

bool BuildDataPath(char* out, size_t capacity, uint32_t folder, const char* name, const char* extension,
                   char** name_start) {
  if (out == nullptr || capacity == 0) return false;
  out[0] = '\0';
  if (name == nullptr) name = "";
  size_t used = 0;
  if (folder < kAssetFolderCount) {
    const int n = std::snprintf(out, capacity, "%s/", AssetFolder[folder]);
    if (n < 0 || static_cast<size_t>(n) >= capacity) {
      out[0] = '\0';
      return false;
    }
    used = static_cast<size_t>(n);
  }
  const int n = extension != nullptr ? std::snprintf(out + used, capacity - used, "%s.%s", name, extension)
                                     : std::snprintf(out + used, capacity - used, "%s", name);
  if (n < 0 || static_cast<size_t>(n) >= capacity - used) {
    out[0] = '\0';
    return false;
  }
  if (name_start != nullptr) *name_start = out + used;
  return true;
}

char* ResolveDataPath(uint32_t folder, const char* name, qor::memory::LinearAllocator* allocator) {
  if (allocator == nullptr) return nullptr;
  char path[256];
  if (!BuildDataPath(path, sizeof(path), folder, name)) return nullptr;
  auto* result = static_cast<char*>(allocator->Allocate(256, 8));
  if (result == nullptr) return nullptr;
  NewAssetManager* manager = NewAssetManager::Instance();
  const char* found = path;
  uint32_t id = 0;
  qor::memory::ScratchScope scope;
  if (manager != nullptr) {
    uint32_t reserved = 0;
    found = manager->FindFile(&id, &reserved, path, scope.allocator());
    if (found == nullptr) return nullptr;
  }
  if (found != path) {
    std::snprintf(result, 256, "%08" PRIx32, id);
  } else {
    std::memcpy(result, path, std::strlen(path) + 1);
  }
  return result;
}

const char16_t* FindMessageText(const MessageTables& tables, uint32_t id) {
  for (const qor::util::MessageManager* table : {tables.system, tables.first_set, tables.shared}) {
    if (table == nullptr) continue;
    if (const char16_t* text = table->FindText(id)) return text;
  }
  return u"Not Found";
}

}  // namespace zk
