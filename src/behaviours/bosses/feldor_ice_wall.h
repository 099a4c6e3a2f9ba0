#pragma once
// Feldor's arena: the ice wall, whose pieces are placed gimmicks raised out of the ground,
// lowered or shattered one after another, and the icicles he throws (at most 20 alive,
// the oldest recycled). Both are extra components the character steps every frame; the
// boss's behaviours and events trigger them.
#include <cstdint>
#include <vector>

#include "actors/attack_spawner.h"
#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/behavior_block.h"
#include "characters/character_component.h"
#include "collision/pairs/geometry.h"
#include "runtime/math/math_types.h"
#include "runtime/name_hash.h"

namespace app::actor {

namespace feldor {
inline constexpr uint32_t kIceWallRole = qor::util::NameHashConst("FeldorIceWall");
inline constexpr uint32_t kIcicleRole = qor::util::NameHashConst("FeldorIcicle");
// The action id of the pieces' gimmicks and the group key of the icicles.
inline constexpr uint32_t kIceWallPiece = qor::util::NameHashConst("FeldorIceWallPiece");
inline constexpr uint32_t kIcicleShot = qor::util::NameHashConst("FeldorIcicleShot");
// The character record whose first byte switches the ice wall on (non-zero) or off. Our
// own name for the character message that enables the wall.
inline constexpr uint32_t kIceWallEnableRecord = qor::util::NameHashConst("FeldorIceWallEnable");
// A piece's StandardAction flag word: raised, lowered.
inline constexpr uint32_t kPieceRaised = 1u << 0;
inline constexpr uint32_t kPieceLowered = 1u << 24;
inline constexpr float kGatherRadius = 150.0f;
inline constexpr float kShatterInterval = 0.08f;
// The icicle block of FELDOR_ICICLE_THROW: attack id, bone key, aim offset, origin
// offset, angle offsets, range, form check flag, required action variant.
inline constexpr uint32_t kIcicleBlockSize = 50;
}  // namespace feldor

class CharacterFeldorComponentForIceWall : public CharacterExtraComponent {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr uint32_t kRoleKey = feldor::kIceWallRole;
  static constexpr uint32_t kGroupCount = 2;
  static constexpr uint32_t kGroupSize = 20;
  static constexpr uint32_t kGatherLimit = kGroupCount * kGroupSize;
  // Piece states.
  static constexpr uint32_t kIdle = 0, kRaised = 1, kRaiseRequested = 2, kShattering = 3, kLowerRequested = 4;
  struct PieceRecord {
    uint32_t pieceActorId = 0;  // 0: empty
    uint32_t pieceState = kLowerRequested;
    float pieceDelay = 0.0f;  // seconds
  };

  explicit CharacterFeldorComponentForIceWall(Character* boss);
  // Lowers every recorded piece it can still find.
  ~CharacterFeldorComponentForIceWall() override;
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || CharacterExtraComponent::IsA(tag); }
  // While enabled: a dead boss shatters the wall first, then UpdateIceWall.
  void Step(Character& character, float step, bool dead) override;

  // Every raised piece starts shattering (each group's pieces 0.08 s apart, in the
  // shuffled order); every other piece is sent down.
  void ShatterIceWall();
  // Shatter, then every piece of `group` is asked to rise.
  void RaiseIceWall();
  // The group RaiseIceWall raises; false (nothing changed) while the wall is not ready.
  bool SetIceWallGroup(uint32_t value);
  void UpdateIceWall(float step);
  // Up to 20 pieces per group 0 and 1 from the action world's gimmick finder; pieces of
  // other groups or past a full group are ignored; each group of 2 or more is shuffled.
  void GatherIceWallPieces(const float centre[3]);
  // Whether the rectangle of 3 w by 2 w around the piece, turned by its yaw, stays clear
  // of the circle of half the character's move collision radius (with its margin).
  static bool IsPieceClear(const Actor& character, const float piece_position[3], float piece_yaw, float width);

  // The test's two shapes: the piece's box (a frame and its half extents) and the
  // character's sphere on the box's bottom face.
  struct PieceBox {
    zk::geometry::Frame frame;
    float half[3];
    float reach;  // the rectangle's horizontal bounding radius: circles beyond it miss
  };
  struct CharacterCircle {
    qor::math::Vector3 centre;
    float radius;
  };
  static PieceBox MakePieceBox(const float piece_position[3], float piece_yaw, float width);
  static CharacterCircle MakeCircle(const Actor& character);
  static bool Touches(const PieceBox& box, const CharacterCircle& circle);

  Character* owner;
  PieceRecord pieces[kGroupCount][kGroupSize];
  uint32_t group = kGroupCount;  // kGroupCount: none
  uint8_t gathered = 0;
  uint8_t ready = 0;
  uint8_t enabled = 0;
  uint8_t active = 0;

 private:
  bool AllPiecesPresent() const;
  void StepPiece(PieceRecord& record, float step, Character* player);
  // The circles of the world's live characters, read once per frame under the actor
  // list's lock when some piece asks to rise.
  void CollectCharacters();
  std::vector<CharacterCircle> characters_;
  bool characters_collected_ = false;
};

class CharacterFeldorComponentForIcicle : public CharacterExtraComponent {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr uint32_t kRoleKey = feldor::kIcicleRole;
  static constexpr uint32_t kSlotCount = 20;

  explicit CharacterFeldorComponentForIcicle(Character* boss);
  // Releases every slot's icicle.
  ~CharacterFeldorComponentForIcicle() override;
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || CharacterExtraComponent::IsA(tag); }
  // While any icicle was thrown: a dead boss releases them all, else UpdateIcicles.
  void Step(Character& character, float step, bool dead) override;

  // Frees the slots of icicles that are gone; with none alive, releases the group and
  // clears anySpawned.
  void UpdateIcicles();
  void ReleaseAllIcicles();
  // The slot for a new icicle: the first free one, else the oldest icicle's (released).
  uint32_t TakeSlot();

  Character* owner;
  AttackHandle slots[kSlotCount];
  uint8_t anySpawned = 0;
};

// FELDOR_ICICLE_THROW: one icicle from the block's bone toward the attack work's target
// (or `range` ahead), into the icicle component's slots. Only during an attack work, with
// the form check passed and shots left; a block shorter than its layout is ignored.
void ThrowIcicle(CharacterComponentForBattleStateBehavior* component, BehaviorBlock block);

// The character record handler of feldor::kIceWallEnableRecord.
void ApplyFeldorIceWallEnable(Character* owner, const uint8_t* payload, uint32_t size);

}  // namespace app::actor
