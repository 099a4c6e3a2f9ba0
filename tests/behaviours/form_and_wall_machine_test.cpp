// Bosses driven by their own state machines: Feldor raises group 0 of a 2 x 6 wall and
// shatters it when he dies; a Quorrel pair changes form, vanishes and reappears.
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "behaviours/bosses/feldor_ice_wall.h"
#include "behaviours/bosses/quorrel_form_components.h"
#include "behaviours/harness/boss_world_fixture.h"
#include "entity/core/entity_state_machine.h"
#include "formats/estm_writer.h"

namespace app::actor::testing {
namespace {

// A boss whose "input" conditions the test answers, as its controller would.
class MachineBoss : public Character {
 public:
  using Character::Character;
  bool TestCondition(uint32_t category, uint32_t name, const void* data, uint32_t size) override {
    if (category == ActionCategory::kInput) return inputs.count(name) != 0;
    return Character::TestCondition(category, name, data, size);
  }
  std::set<uint32_t> inputs;
};

// States with one behaviour each; state i goes to `next[i]` on the input "GO_<i>" (each
// state its own name: the machine keeps a condition's answer by its name).
std::vector<uint8_t> Machine(const std::vector<const char*>& behaviours, const std::vector<uint16_t>& next) {
  formats::EstmMachine m;
  m.arguments = {H("behavior"), H("input")};
  for (uint16_t i = 0; i < behaviours.size(); ++i) {
    formats::EstmState s;
    s.id = i + 1u;
    s.enter = {{H(behaviours[i]), 0, {}}};
    const std::string go = "GO_" + std::to_string(i);
    s.transitions = {formats::EstmTransition{next[i], 1, 0, {formats::EstmCondition{H(go.c_str()), 0, 1, {}, {}}}}};
    m.states.push_back(s);
  }
  m.initial = 1;
  return formats::BuildEstm(m);
}

class FormAndWallMachineTest : public BossWorldHarness {
 protected:
  MachineBoss& Load(const char* type, const std::vector<uint8_t>& machine) {
    auto c = std::make_unique<MachineBoss>(type, 1);
    EXPECT_TRUE(c->AttachMove());
    formats::ParamSetBlock params;
    params.entries.push_back({CharacterRecord::kStateBehaviorType, formats::ParamWords({H(type)}), {}});
    formats::QarcWriter archive;
    archive.Add(CharacterFiles::kParam, 0, formats::BuildParamSet(params));
    images_.push_back(std::make_unique<std::vector<uint8_t>>(archive.Build()));
    EXPECT_TRUE(c->AttachActionArchive(CharacterFiles::kBattleSet, images_.back()->data(), images_.back()->size()));
    c->character_status()->hit_points = {100, 100, 0, 0, 0};
    c->RemoveDisableFlags(core::kReasonNotActivated);
    core::AcquireActorId(c.get());
    MachineBoss& ref = *c;
    characters_.push_back(std::move(c));
    machines_.push_back(machine);
    EXPECT_TRUE(ref.CreateStateMachine());
    ref.BindStateHooks();
    ref.state_machine->AddState(CharacterFiles::kBattleSet, machines_.back().data(), machines_.back().size());
    EXPECT_TRUE(ref.state_machine->RequestState(CharacterFiles::kBattleSet, 0));
    return ref;
  }
  // A frame; `leave` >= 0 answers the input that leaves state index `leave`.
  static void MachineFrame(MachineBoss& c, int leave = -1) {
    c.inputs.clear();
    if (leave >= 0) c.inputs.insert(H(("GO_" + std::to_string(leave)).c_str()));
    c.state_machine->Update(~uint64_t{0});
    MoveOf(c).Update(~uint64_t{0});
    c.state_machine->BehaviorStep();  // the character's OnBehaviorUpdate
  }
  std::deque<std::vector<uint8_t>> machines_;
  static uint32_t Behaviour(Character& c) { return c.state_machine->current_behavior; }
  static bool UniqueEvent(Character& c, const char* name, const std::vector<uint8_t>& block) {
    return c.HandleEvent(H("character_unique"), H(name), block.data(), static_cast<uint32_t>(block.size()), 0);
  }
};

TEST_F(FormAndWallMachineTest, FeldorRaisesGroupZeroOfATwoBySixWallAndShattersItWhenHeDies) {
  for (int i = 0; i < 6; ++i) AddPiece(-7.5f + 3.0f * i, 10.0f, 0, feldor::kIceWallPiece);
  for (int i = 0; i < 6; ++i) AddPiece(-7.5f + 3.0f * i, -10.0f, 1, feldor::kIceWallPiece);
  MachineBoss& c = Load("feldor", Machine({"FELDOR_ICE_BALL_ATTACK", "FELDOR_ICE_WALL_BREAK"}, {1, 0}));
  auto* wall = c.FindComponent<CharacterFeldorComponentForIceWall>();
  ASSERT_NE(wall, nullptr);
  ASSERT_NE(c.FindComponent<CharacterFeldorComponentForIcicle>(), nullptr);
  ApplyCharacterRecord(&c, feldor::kIceWallEnableRecord, "\x01", 1);
  MachineFrame(c);
  ASSERT_EQ(Behaviour(c), H("FELDOR_ICE_BALL_ATTACK"));
  ASSERT_TRUE(wall->SetIceWallGroup(0));
  EXPECT_TRUE(UniqueEvent(c, "FELDOR_ICE_WALL_RAISE", {}));
  MachineFrame(c);
  for (const FakePiece& p : link_.finder.pieces) {
    EXPECT_EQ(PieceFlags(*p.actor), p.group == 0 ? feldor::kPieceRaised : feldor::kPieceLowered);
  }
  MachineFrame(c, 0);
  ASSERT_EQ(Behaviour(c), H("FELDOR_ICE_WALL_BREAK"));
  int frames = 1;
  for (; frames < 60 && wall->active != 0; ++frames) MachineFrame(c);
  EXPECT_NEAR(frames, 26, 2) << "six pieces 0.08 s apart";
  for (const FakePiece& p : link_.finder.pieces) EXPECT_EQ(PieceFlags(*p.actor), feldor::kPieceLowered);

  MachineFrame(c, 1);
  ASSERT_EQ(Behaviour(c), H("FELDOR_ICE_BALL_ATTACK"));
  UniqueEvent(c, "FELDOR_ICE_WALL_RAISE", {});
  MachineFrame(c);
  c.character_status()->hit_points.current = 0;
  MachineFrame(c);
  MachineFrame(c);
  for (const FakePiece& p : link_.finder.pieces) EXPECT_EQ(PieceFlags(*p.actor), feldor::kPieceLowered);
}

TEST_F(FormAndWallMachineTest, AQuorrelPairChangesFormVanishesAndReappears) {
  const std::vector<uint8_t> machine =
      Machine({"QUORREL_RETURN_TO_FORM1", "QUORREL_CHANGE_FORM", "QUORREL_CLOAK_GUARD_ATTACK"}, {1, 2, 1});
  MachineBoss& a = Load("quorrel", machine);
  MachineBoss& b = Load("quorrel", machine);
  for (MachineBoss* c : {&a, &b}) {
    SCOPED_TRACE(c == &a ? "first" : "second");
    MachineFrame(*c);
    ASSERT_EQ(Behaviour(*c), H("QUORREL_RETURN_TO_FORM1"));
    std::vector<uint8_t> forms;
    for (int round = 0; round < 6; ++round) {
      MachineFrame(*c, round == 0 ? 0 : 2);
      EXPECT_EQ(Behaviour(*c), H("QUORREL_CHANGE_FORM"));
      MachineFrame(*c, 1);  // leaving the change takes the next form
      ASSERT_EQ(Behaviour(*c), H("QUORREL_CLOAK_GUARD_ATTACK"));
      forms.push_back(c->form_index());
      if (c->form_index() == 1) break;
    }
    ASSERT_EQ(forms.back(), 1) << "within two sequences the second form comes";
    for (size_t i = 1; i < forms.size(); ++i) EXPECT_NE(forms[i], forms[i - 1]);
    auto* stealth = c->FindComponent<CharacterQuorrelComponentForForm2Stealth>();
    ASSERT_NE(stealth, nullptr);
    MachineFrame(*c);
    EXPECT_EQ(stealth->phase, CharacterQuorrelComponentForForm2Stealth::kVisible);
    EXPECT_TRUE(UniqueEvent(*c, "QUORREL_STEALTH_VANISH", BlockWriter().F32(12.0f).bytes()));
    for (int i = 0; i < 15; ++i) MachineFrame(*c);
    EXPECT_EQ(stealth->phase, CharacterQuorrelComponentForForm2Stealth::kConcealed);
    EXPECT_NE(c->control_flags & Character::kControlConcealed, 0u);
    EXPECT_FALSE(QuorrelMayAct(c));
    EXPECT_TRUE(UniqueEvent(*c, "QUORREL_STEALTH_REAPPEAR", BlockWriter().F32(12.0f).bytes()));
    for (int i = 0; i < 15; ++i) MachineFrame(*c);
    EXPECT_EQ(stealth->phase, CharacterQuorrelComponentForForm2Stealth::kVisible);
    EXPECT_EQ(c->control_flags & Character::kControlConcealed, 0u);
    EXPECT_FLOAT_EQ(c->ramps[Character::kFadeRamp].target, 1.0f);
  }
}

}  // namespace
}  // namespace app::actor::testing
