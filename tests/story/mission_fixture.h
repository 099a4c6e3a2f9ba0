#pragma once
// Missions over real parts: a Database over a parameter folder whose flag table names the
// flags below, mission records from the record writer, an event script system whose
// mission scripts park and trace every mission event they hear (code, purpose, result,
// reason), and a mission world that stands for an action world with a player.
#include <memory>
#include <string>
#include <vector>

#include "formats/mission_record_writer.h"
#include "game_data/database.h"
#include "game_data/param_disc.h"
#include "script/event_fixture.h"
#include "script/system/system_script_api.h"
#include "story/mission/mission_manager.h"
#include "story/mission/mission_script_api.h"
#include "story/story_script_interfaces.h"

namespace story_test {

using app::game::action::Mission;
using app::game::action::MissionManager;
using formats::MissionPurposeValues;
using formats::MissionRecordValues;

// Flags of the test table.
inline constexpr uint32_t kStartA = 0x1001, kStartB = 0x1002, kStartC = 0x1003, kEndA = 0x2001, kEndB = 0x2002,
                          kEndC = 0x2003, kKick = 0x3001, kPre = 0x3002, kDone = 0x3003, kF1 = 0x4001,
                          kF2 = 0x4002, kF3 = 0x4003;
inline constexpr uint32_t kMissionScript = 0x600;

struct FakeMissionWorld : app::game::action::MissionWorld {
  bool action = true, player = true, dead = false, fellow = false;
  float player_position[3] = {};
  float fellow_hp[2] = {50, 100};
  std::vector<std::string> calls;
  bool IsActionWorld() override { return action; }
  bool HasPlayer() override { return player; }
  bool GetPlayerPosition(float out[3]) override {
    for (int k = 0; k < 3; ++k) out[k] = player_position[k];
    return player;
  }
  bool IsPlayerDead() override { return dead; }
  bool HasFellow() override { return fellow; }
  bool GetFellowHp(float* current, float* maximum) override {
    if (!fellow) return false;
    *current = fellow_hp[0], *maximum = fellow_hp[1];
    return true;
  }
  void DestroyFellow() override { calls.push_back("destroy fellow"); }
  void PlayPurposeMusic(uint32_t cue) override { calls.push_back("play " + std::to_string(cue)); }
  void StopPurposeMusic() override { calls.push_back("stop"); }
  void SetProgressRestricted(bool on) override { restricted.push_back(on); }
  std::vector<bool> restricted;
};

inline MissionPurposeValues Purpose(uint32_t id, uint8_t mode = 0, uint32_t limit = 0) {
  MissionPurposeValues p;
  p.purpose_id = id;
  p.text_id = id + 0x100;
  p.mode = mode;
  p.time_limit = limit;
  return p;
}

// A record with the fixture's script, one purpose and the given flags.
inline MissionRecordValues Record(uint32_t code, uint8_t type, uint32_t start_flag, uint32_t end_flag,
                                  uint32_t sort = 0) {
  MissionRecordValues r;
  r.code = code;
  r.type = type;
  r.start_flag = start_flag;
  r.end_flag = end_flag;
  r.sort_key = sort;
  r.script_id = kMissionScript;
  r.save_mission_id = code + 0x10000;
  r.purposes = {Purpose(code + 1)};
  return r;
}

class MissionFixture : public script_test::EventScriptFixture {
 protected:
  void SetUp() override {
    EventScriptFixture::SetUp();
    app::game::action::InstallStoryScriptInterfaces();
    for (uint32_t i = 0; i < app::system::kResidentTableCount; ++i) {
      std::string text = game_data_test::kResidentTexts[i];
      if (i == static_cast<uint32_t>(app::system::ResidentTable::kGameFlag)) {
        text = "record hash:indexed_flags\nu32 0x4001\n";
        for (uint32_t flag : {kStartA, kStartB, kStartC, kEndA, kEndB, kEndC, kKick, kPre, kDone, kF1, kF2, kF3,
                              MissionManager::kProgressRestrictedFlag, MissionManager::kFirstMarkedFlag,
                              MissionManager::kSecondMarkedFlag})
          text += "record " + std::to_string(flag) + "\n";
      }
      WriteParam(app::system::ResidentTableName(static_cast<app::system::ResidentTable>(i)), text);
    }
  }
  void TearDown() override {
    app::game::action::SetScriptMissionManager(nullptr);
    if (db_ != nullptr) db_->SetMissionEventHooks(nullptr);
    missions_.reset();
    system_.reset();
    db_.reset();
    app::game::action::UninstallStoryScriptInterfaces();
    EventScriptFixture::TearDown();
  }
  void WriteParam(const std::string& name, const std::string& text) {
    ASSERT_TRUE(disc_.Write("param/" + name + ".qarc", game_data_test::Table(text)));
  }
  // Extra script sources go in before Begin.
  void Begin(const std::vector<MissionRecordValues>& records) {
    AddSource(kMissionScript, R"(
      void on_mission(uint code, uint purpose, uint result, uint reason) {
        trace(int(code)); trace(int(purpose)); trace(int(result)); trace(int(reason));
      }
      int main() { CInterruptSet(1, "on_mission"); CYieldSetWaitMode(12); yield(); return 0; })");
    EventScriptFixture::Begin();
    db_ = std::make_unique<app::system::Database>(qor::memory::StaticAllocator());
    engine_.db = db_.get();
    ASSERT_TRUE(asset_test::PumpUntil(manager(), [&] {
      db_->Update();
      return db_->loaded();
    }));
    for (const MissionRecordValues& r : records) bytes_.push_back(formats::BuildMissionRecord(r));
    SetRecords();
    missions_ = std::make_unique<MissionManager>(db_.get(), system_.get(), &world_);
    db_->SetMissionEventHooks(missions_.get());
    app::game::action::SetScriptMissionManager(missions_.get());
  }
  void SetRecords() {
    std::vector<app::system::ParamView> views;
    for (const auto& b : bytes_) views.emplace_back(b.data(), static_cast<uint32_t>(b.size()));
    db_->SetMissionRecords(views.data(), static_cast<uint32_t>(views.size()));
  }
  // One frame: assets, modules, the Database, the event scripts, the missions.
  void Step(float seconds = 1.0f / 60.0f) {
    assets_->Update();
    scripts_->Update();
    db_->Update();
    system_->Update();
    missions_->Update(seconds, may_report_);
  }
  template <typename Done>
  bool StepUntil(Done done, int frames = 20000) {
    for (int i = 0; i < frames; ++i) {
      Step();
      if (done()) return true;
      qor::async::Sleep(0);
    }
    return false;
  }
  Mission* Find(uint32_t code) { return missions_->FindMission(code); }
  uint32_t State(uint32_t code) {
    const Mission* m = Find(code);
    return m != nullptr ? m->state : 99;
  }
  // Moves a flag so that the missions look at their start rules again.
  void Kick() {
    if (db_->IsGameFlagSet(kKick)) db_->ClearGameFlag(kKick);
    else db_->SetGameFlag(kKick);
  }
  bool Active(uint32_t code) {
    return StepUntil([&] { return State(code) == app::game::action::kMissionActive; });
  }
  // Every queued state entry as {kind, index, value}.
  std::vector<std::vector<uint32_t>> DrainQueue() {
    std::vector<std::vector<uint32_t>> out;
    uint32_t index = 0, value = 0;
    while (const uint32_t kind = missions_->TakeStateQueueEntry(&index, &value)) out.push_back({kind, index, value});
    return out;
  }

  FakeMissionWorld world_;
  bool may_report_ = true;
  std::vector<std::vector<uint8_t>> bytes_;
  std::unique_ptr<app::system::Database> db_;
  std::unique_ptr<MissionManager> missions_;
};

}  // namespace story_test
