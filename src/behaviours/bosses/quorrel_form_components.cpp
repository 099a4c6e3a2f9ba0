#include "behaviours/bosses/quorrel_form_components.h"

#include <algorithm>

#include "characters/character.h"
#include "runtime/util/thread_random.h"
#include "scene/nodes/control_node.h"

namespace app::actor {

using ChangeForm = CharacterQuorrelComponentForChangeForm;
using Stealth = CharacterQuorrelComponentForForm2Stealth;

const zk::TypeTag ChangeForm::kTypeTag{"app::actor::CharacterQuorrelComponentForChangeForm"};
const zk::TypeTag Stealth::kTypeTag{"app::actor::CharacterQuorrelComponentForForm2Stealth"};

namespace {
constexpr uint32_t kForm2 = qor::util::NameHashConst("FORM2");
constexpr uint32_t kSecondForm = 1;
}  // namespace

ChangeForm::CharacterQuorrelComponentForChangeForm(Character* boss) : CharacterComponent(kRoleKey), owner(boss) {
  NextForm();
}

uint8_t ChangeForm::NextForm() {
  position = static_cast<uint8_t>(position + 1);
  if (position < 3) return order[position];
  qor::util::ThreadRandom& random = qor::util::ThreadRandom::Get();
  // The first form of the new sequence never repeats the last of the old one.
  uint8_t first = 0;
  const bool odd = (random.NextU32() & 1u) != 0;
  switch (order[2]) {
    case 0: first = odd ? 1 : 2; break;
    case 1: first = odd ? 0 : 2; break;
    case 2: first = odd ? 0 : 1; break;
    default: first = 0; break;
  }
  static constexpr uint8_t kRest[3][2][2] = {{{1, 2}, {2, 1}}, {{0, 2}, {2, 0}}, {{0, 1}, {1, 0}}};
  const bool odd2 = (random.NextU32() & 1u) != 0;
  order[0] = first;
  order[1] = kRest[first][odd2 ? 0 : 1][0];
  order[2] = kRest[first][odd2 ? 0 : 1][1];
  position = 0;
  return order[0];
}

Stealth::CharacterQuorrelComponentForForm2Stealth(Character* boss)
    : CharacterExtraComponent(kRoleKey, kOrderStealth), owner(boss) {}

void Stealth::Step(Character& character, float step, bool dead) {
  if (active == 0) return;
  if (dead) {
    BeginReappear(0.0f);
    active = 0;
    character.ResetCharacterFade();
    character.SetControlFlag(Character::kControlConcealed, false);
  } else {
    character.SetControlFlag(Character::kControlConcealed, phase == kVanishing || phase == kConcealed);
  }
  UpdateStealth(step);
}

bool Stealth::OnFormChanged(Character&, uint8_t, float) {
  if (active == 0) return false;
  active = 0;
  return true;
}

void Stealth::ApplyStealthLook(bool concealed) {
  auto show = [this](uint32_t key, bool shown) {
    if (qor::node::ControlNode* node = owner->FindBoneNode(key); node != nullptr && node != &owner->control_node) {
      qor::node::UpdateNodeMaskRecursive(node, shown, 1);
    }
  };
  show(quorrel::kCloakMesh, concealed);
  show(quorrel::kBodyMeshA, !concealed);
  show(quorrel::kBodyMeshB, !concealed);
}

void Stealth::ApplyStealthFade() {
  if (hiddenMirror != 0) {
    if (owner->ramps[Character::kFadeRamp].target != 1.0f) owner->StartFade(1.0f, 0.0f);
    return;
  }
  float v = 1.0f;
  if (phase == kVanishing || phase == kConcealed) {
    v = duration > 0.0f ? elapsed / duration : 1.0f;
  } else {
    v = duration > 0.0f ? 1.0f - elapsed / duration : 0.0f;
  }
  const float target = std::clamp(1.0f - v, 0.0f, 1.0f);
  // A new target restarts the fade from the current opacity, over the game frame.
  if (target != owner->ramps[Character::kFadeRamp].target) owner->StartFade(target, 0.0f);
}

void Stealth::BeginVanish(float seconds) {
  if (phase != kVisible) return;
  duration = seconds;
  phase = kVanishing;
  elapsed = 0.0f;
}

void Stealth::BeginReappear(float seconds) {
  if (phase == kConcealed) {
    duration = seconds;
    phase = kReappearing;
    elapsed = 0.0f;
    ApplyStealthLook(false);
  } else if (phase == kVanishing) {
    // The fade turns back from where it was.
    phase = kReappearing;
    const float f = duration > elapsed && duration > 0.0f ? elapsed / duration : 1.0f;
    duration = seconds;
    elapsed = f * seconds;
  }
}

void Stealth::UpdateStealth(float step) {
  if (!owner->IsInForm(kForm2)) return;
  const uint8_t hidden = (owner->hide_flags & Character::kHideStealth) != 0 ? 1 : 0;
  if (hidden != hiddenMirror) {
    if (phase == kConcealed) ApplyStealthLook(hiddenMirror != 0);
    hiddenMirror = hidden;
    ApplyStealthFade();
  }
  if (elapsed > duration) return;
  const float e = elapsed + step;
  elapsed = e;
  if (phase == kVanishing) {
    if (e > duration) {
      phase = kConcealed;
      if (hiddenMirror == 0) {
        elapsed = 0.0f;
        ApplyStealthLook(true);
      }
    }
    ApplyStealthFade();
  } else if (phase == kReappearing) {
    if (e > duration) phase = kVisible;
    ApplyStealthFade();
  }
}

bool QuorrelMayAct(const Character* boss) {
  const auto* stealth = boss != nullptr ? boss->FindComponent<Stealth>() : nullptr;
  return stealth == nullptr || stealth->MayAct();
}

}  // namespace app::actor
