// Mob placement files: every group taken holds its entry table, and the tick over it
// spawns, releases and deletes within those bounds.
#include <vector>

#include "characters/mob_character.h"
#include "support/fuzz_check.h"
#include "world/enemies/mob_manager.h"

namespace {

class Factory : public app::game::action::MobCharacterFactory {
 public:
  app::actor::Character* Create(std::string_view name, uint32_t hash, uint32_t id, uint8_t byte,
                                uint32_t index) override {
    return new app::actor::MobCharacter(name, hash, id, byte, index);
  }
  bool IsLoaded(const app::actor::Character*) const override { return true; }
  void Discard(app::actor::Character* c) override { delete c; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace app::game::action;
  std::vector<uint8_t> image(data, data + size);
  Factory factory;
  MobManagerServices services;
  services.factory = &factory;
  MobManager manager(services);
  const float offset[3] = {1, 0, -1};
  if (!manager.AddLocatedMobs(image.data(), image.size(), offset)) return 0;
  for (uint32_t id = 0; id < 64; ++id) {
    const MobGroup* group = manager.FindGroup(id);
    if (group == nullptr) continue;
    FUZZ_CHECK(CheckMobGroupRecord(group->record.data(), group->record.size()));
  }
  const float here[3] = {0, 0, 0};
  manager.SetPlayerPosition(here);
  for (int t = 0; t < 8; ++t) manager.Update(1.0f / 60);
  float p[3];
  manager.GetMobPosition(p, 0);
  manager.RemoveLocatedMobs(image.data(), image.size());
  return 0;
}
