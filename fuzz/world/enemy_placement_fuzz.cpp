// Enemy placement files: every group taken holds a record that fits its copy, and the
// tick over it spawns, releases and deletes within those bounds.
#include <vector>

#include "characters/enemy_character.h"
#include "support/fuzz_check.h"
#include "world/enemies/enemy_manager.h"

namespace {

class Factory : public app::game::action::EnemyCharacterFactory {
 public:
  app::actor::Character* Create(std::string_view name, uint32_t hash, uint32_t id, int32_t index, uint32_t group,
                                uint8_t byte, uint32_t flag) override {
    return new app::actor::EnemyCharacter(name, hash, id, static_cast<uint32_t>(index), group, byte, flag);
  }
  bool IsLoaded(const app::actor::Character*) const override { return true; }
  void Discard(app::actor::Character* c) override { delete c; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace app::game::action;
  std::vector<uint8_t> image(data, data + size);
  Factory factory;
  EnemyManagerServices services;
  services.factory = &factory;
  EnemyManager manager(services);
  const float offset[3] = {1, 0, -1};
  if (!manager.AddLocatedGroups(image.data(), image.size(), offset)) return 0;
  for (uint32_t id = 0; id < 64; ++id) {
    const EnemyGroup* group = manager.FindGroup(id);
    if (group == nullptr) continue;
    EnemyRecordLayout layout;
    FUZZ_CHECK(CheckEnemyGroupRecord(group->record_data(), group->record.size(), &layout));
    FUZZ_CHECK(layout.members + uint64_t{kEnemyMemberSize} * layout.member_count <= group->record.size());
  }
  const float here[3] = {0, 0, 0};
  manager.SetPlayerPosition(here);
  for (int t = 0; t < 6; ++t) manager.Update(1.0f / 60);
  manager.RemoveLocatedGroups(image.data(), image.size());
  for (int t = 0; t < 2; ++t) manager.Update(1.0f / 60);
  return 0;
}
