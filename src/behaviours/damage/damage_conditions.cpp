// The damage reactions' plain conditions (category "behavior"): how a blow ended, the
// reaction's length, the airborne timeout, the facing, the lying kind and the pending
// down phase. Flag blocks: +0 u8 expected (0 negates the statement). A block shorter than
// its byte answers 0, still handled.
#include "actors/actor.h"
#include "behaviours/behavior_block.h"
#include "behaviours/damage/damage_reaction_work.h"
#include "behaviours/damage/damage_reactions.h"
#include "characters/character.h"
#include "runtime/name_hash.h"

namespace app::actor::behaviors {

namespace {
using qor::util::NameHashConst;
constexpr uint32_t kBlowStoppedByGround = NameHashConst("BLOW_STOPPED_BY_GROUND");
constexpr uint32_t kBlowStoppedByWall = NameHashConst("BLOW_STOPPED_BY_WALL");
constexpr uint32_t kReactionFrameLimitReached = NameHashConst("REACTION_FRAME_LIMIT_REACHED");
constexpr uint32_t kReactionAirborneTimeout = NameHashConst("REACTION_AIRBORNE_TIMEOUT");
constexpr uint32_t kReactionReverseFacing = NameHashConst("REACTION_REVERSE_FACING");
constexpr uint32_t kReactionKind12 = NameHashConst("REACTION_KIND_12");
constexpr uint32_t kPendingDown = NameHashConst("PENDING_DOWN");

bool Expected(BehaviorBlock k, bool statement) { return k.U8(0) != 0 ? statement : !statement; }
}  // namespace

bool QueryDamageReactionCondition(CharacterComponentForStateBehavior* component, uint32_t category, uint32_t name,
                                  const void* data, uint32_t size, bool* result) {
  if (category != ActionCategory::kBehavior) return false;
  switch (name) {
    case kBlowStoppedByGround:
    case kBlowStoppedByWall:
    case kReactionFrameLimitReached:
    case kReactionAirborneTimeout:
    case kReactionReverseFacing:
    case kReactionKind12:
    case kPendingDown:
      break;
    default:
      return false;
  }
  const BehaviorBlock k(data, size);
  bool answer = false;
  if (k.Holds(1)) {
    const BehaviorWorkForDamageReaction* w = DamageReactionWorkOf(component);
    if (name == kPendingDown) {
      const CharacterStatus* status = component->owner_character()->character_status();
      answer = Expected(k, status != nullptr && status->pending_down != 0);
    } else if (w != nullptr) {
      switch (name) {
        case kBlowStoppedByGround:
          answer = (w->kind == 3 || w->kind == 4) && Expected(k, w->bounced != 0);
          break;
        case kBlowStoppedByWall:
          answer = (w->kind == 3 || w->kind == 4) && Expected(k, w->wallHit != 0);
          break;
        case kReactionFrameLimitReached:
          answer = Expected(k, w->reactionFrames > 0.0f && w->frames >= w->reactionFrames);
          break;
        case kReactionAirborneTimeout:
          answer = Expected(k, w->airborneTimeout != 0);
          break;
        case kReactionReverseFacing:
          answer = Expected(k, w->reverseFacing != 0);
          break;
        default:  // kReactionKind12
          answer = Expected(k, w->kind == 12);
          break;
      }
    }
  }
  if (result != nullptr) *result = answer;
  return true;
}

}  // namespace app::actor::behaviors
