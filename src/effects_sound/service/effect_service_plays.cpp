// The ten plays. They differ only in the test on the effect definition, the Keep and
// Screen flags, how the sound starts and the test on the started cue; the rest is shared.
#include <cmath>

#include "effects_sound/effects/effect_instance.h"
#include "effects_sound/effects/effect_manager.h"
#include "effects_sound/service/effect_service.h"
#include "effects_sound/sound/sound_time.h"
#include "runtime/math/quaternion.h"

namespace app::system {

namespace {

using qor::async::ScopedCriticalSection;

enum class Definition : uint8_t { kAny, kEndsByItself, kEndless };
enum class Cue : uint8_t { kAny, kNotEndless, kEndless };
enum class Start : uint8_t { k3D, k2D, k2DFade };

bool Passes(Cue test, const SoundPlayer& player) {
  return test == Cue::kAny || player.IsEndless() == (test == Cue::kEndless);
}

void Configure(EffectConfigure configure, EffectPlayOptions* options) {
  if (configure.context != nullptr && configure.function != nullptr) configure.function(configure.context, options);
}

}  // namespace

struct EffectPlayKind {
  Definition definition;
  bool keep;             // always
  bool keep_if_endless;  // when the definition does not end by itself
  bool screen;
  Start start;
  Cue cue;
};

namespace {
using PlayKind = EffectPlayKind;
constexpr PlayKind kPlayEffect{Definition::kEndsByItself, false, false, false, Start::k3D, Cue::kNotEndless};
constexpr PlayKind kPlayEffectEx{Definition::kEndless, true, false, false, Start::k3D, Cue::kEndless};
constexpr PlayKind kPlayEffectWithOptions{Definition::kAny, false, true, false, Start::k3D, Cue::kAny};
constexpr PlayKind kPlayEffect2D{Definition::kEndsByItself, false, false, true, Start::k2D, Cue::kNotEndless};
constexpr PlayKind kPlayEffect2DEx{Definition::kEndless, true, false, true, Start::k2D, Cue::kEndless};
constexpr PlayKind kPlaySoundEvent{Definition::kAny, false, false, false, Start::k3D, Cue::kNotEndless};
constexpr PlayKind kPlaySoundEventEx{Definition::kAny, false, false, false, Start::k3D, Cue::kEndless};
constexpr PlayKind kPlaySound2D{Definition::kAny, false, false, false, Start::k2D, Cue::kNotEndless};
constexpr PlayKind kPlaySound2DEx{Definition::kAny, false, false, false, Start::k2D, Cue::kEndless};
constexpr PlayKind kPlaySound2DFade{Definition::kAny, false, false, false, Start::k2DFade, Cue::kAny};
}  // namespace

bool EffectService::FindEffect(EffectLookup* out, uint32_t group, uint32_t id) {
  ScopedCriticalSection hold(lock_);
  *out = EffectLookup{};
  auto visit = [&](RegistrationNode* head) {
    for (RegistrationNode* n = head; n != nullptr && out->id == 0; n = n->next) {
      const uint64_t* value = effect_files_.Find(n->key);
      if (value == nullptr) continue;
      auto* entry = reinterpret_cast<EffectFileEntry*>(*value);
      if (entry->file.FindRecord(id) != nullptr) *out = EffectLookup{&entry->file, n->key, id};
    }
  };
  if (group == 0xFFFFFFFFu) {
    effect_groups_.ForEach([&](uint32_t, RegistrationNode* head) { visit(head); });
  } else if (RegistrationNode** head = effect_groups_.Find(group)) {
    visit(*head);
  }
  return out->id != 0;
}

bool EffectService::FindSoundEvent(SoundEventLookup* out, uint32_t group, uint32_t id, uint32_t pool_override) {
  ScopedCriticalSection hold(lock_);
  *out = SoundEventLookup{};
  auto visit = [&](RegistrationNode* head) {
    for (RegistrationNode* n = head; n != nullptr && out->bank_key == 0; n = n->next) {
      const uint64_t* value = sound_banks_.Find(n->key);
      if (value == nullptr) continue;
      const auto* entry = reinterpret_cast<const SoundBankEntry*>(*value);
      const int64_t index = entry->reference.Find(id);
      if (index < 0) continue;
      const auto i = static_cast<uint32_t>(index);
      *out = SoundEventLookup{n->key, entry->bank_id, entry->reference.CueAt(i),
                              pool_override != 0xFFFFFFFFu ? pool_override : entry->reference.PoolAt(i)};
    }
  };
  if (group == 0xFFFFFFFFu) {
    sound_groups_.ForEach([&](uint32_t, RegistrationNode* head) { visit(head); });
  } else if (RegistrationNode** head = sound_groups_.Find(group)) {
    visit(*head);
  }
  return out->bank_key != 0;
}

bool EffectService::FindEffectOrCommon(EffectLookup* out, uint32_t group, uint32_t id) {
  return FindEffect(out, group, id) || (group != 0 && group != 0xFFFFFFFFu && FindEffect(out, 0, id));
}

bool EffectService::FindSoundEventOrCommon(SoundEventLookup* out, uint32_t group, uint32_t id,
                                           uint32_t pool_override) {
  return FindSoundEvent(out, group, id, pool_override) || (group != 0 && FindSoundEvent(out, 0, id, pool_override));
}

SoundPlayerId EffectService::StartSound2D(SoundEventLookup* found, uint32_t group, uint32_t id,
                                          const EffectPlayOptions& options, uint32_t start_block, float fade_in) {
  SoundLayer* layer = SoundLayer::Get();
  if (layer == nullptr || !FindSoundEventOrCommon(found, group, id, options.player_pool)) return kNoSoundPlayer;
  return layer->Play(found->bank_id, found->cue_id, found->player_pool, false, SecondsToMs(fade_in),
                     0, SecondsToMs(options.start_time), static_cast<int32_t>(start_block),
                     options.selector_name, options.label_name);
}

EffectHandle& EffectService::PlayEffectCommon(EffectHandle& out, const EffectPlayKind& kind, uint32_t group, uint32_t id,
                                              uint32_t layer_index, const float* position,
                                              const qor::math::Quaternion* rotation, float angle,
                                              EffectConfigure configure) {
  out = EffectHandle{};
  ScopedCriticalSection hold(lock_);
  qor::gfxt::SceneGraph* scene = SceneForView(kind.screen ? layer_index + 1 : 0);
  EffectLookup found;
  if (!FindEffectOrCommon(&found, group, id)) return out;
  const EffectInstanceHandle effect =
      effects_->CreateInstance(scene, found.file, id, kind.screen ? 4 : 1, 0, 1, &random_, 255, false);
  EffectInstance* instance = effect != 0 ? effects_->GetInstance(effect) : nullptr;
  if (instance == nullptr) return out;
  const bool ends = instance->ends_by_itself != 0;
  if ((kind.definition == Definition::kEndsByItself && !ends) || (kind.definition == Definition::kEndless && ends)) {
    effects_->DestroyInstance(effect);
    return out;
  }

  EffectPlayOptions options;
  Configure(configure, &options);
  if (kind.screen) {
    options.scale[0] *= 192.0f;
    options.scale[1] *= -192.0f;
    options.scale[2] = 1.0f;
  }
  const bool keep = kind.keep || (kind.keep_if_endless && !ends);
  Effect::Instance* r =
      CreateRecord(options, static_cast<uint8_t>((keep ? kEffectKeep : 0) | (kind.screen ? kEffectScreen : 0)));
  if (r == nullptr) {
    effects_->DestroyInstance(effect);
    return out;
  }
  r->effect = effect;
  effects_->AssignConditionBits(effect, 1);
  if (kind.screen) {
    const float c = std::cos(angle), s = std::sin(angle);
    r->local = qor::math::Matrix34{{{c, -s, 0.0f, position[0]}, {s, c, 0.0f, position[1]}, {0.0f, 0.0f, 1.0f, 0.0f}}};
  } else {
    EffectRequest::SetTransform(r, position[0], position[1], position[2], *rotation);
  }
  instance->parent_transform = &r->world;

  // The effect's sound event (same id), only with the game sound controller's listener.
  SoundLayer* layer = SoundLayer::Get();
  SoundPlayer* player = nullptr;
  SoundEventLookup sound;
  if (listener_ != nullptr && layer != nullptr && FindSoundEventOrCommon(&sound, group, id, options.player_pool)) {
    const SoundPlayerId started =
        kind.start == Start::k3D
            ? layer->Play3D({0, 0, 0}, {0, 0, 0}, sound.bank_id, sound.cue_id, sound.player_pool, false, 0, 1, 0, 0,
                            options.selector_name, options.label_name)
            : layer->Play(sound.bank_id, sound.cue_id, sound.player_pool, false, 0, 0, 0, 0, options.selector_name,
                          options.label_name);
    player = started != kNoSoundPlayer ? layer->FindPlayer(started) : nullptr;
    if (player != nullptr) {
      const bool refused = !Passes(kind.cue, *player) ||
                           listener_->OnPlaySound(r->handle(), sound.bank_id, sound.cue_id,
                                                  kind.screen ? nullptr : &r->world);
      if (refused) {
        player->Stop(0);
      } else {
        r->sound = started;
        if (!kind.screen) player->SetFollowMatrix(&r->world);
      }
    }
  }

  r->effect_file_key = found.key;
  if (const uint64_t* value = effect_files_.Find(found.key)) ++reinterpret_cast<EffectFileEntry*>(*value)->count;

  effects_->SetRenderFlags(*instance, options.render_option != 0 ? 1 : 0, static_cast<uint8_t>(options.render_option));
  effects_->SetScale(*instance, options.scale);
  effects_->SetTimeScale(*instance, options.speed);
  if (player != nullptr) player->SetSpeed(options.speed);
  if (options.start_paused != 0) {
    effects_->SetConditionBits(effect, 4);
    if (player != nullptr) player->Pause(true, 0);
  }
  out = r->handle();
  return out;
}

EffectHandle& EffectService::PlaySoundCommon(EffectHandle& out, const EffectPlayKind& kind, uint32_t group, uint32_t id,
                                             const float* position, const qor::math::Quaternion* rotation,
                                             uint32_t start_block, float fade_in, EffectConfigure configure) {
  out = EffectHandle{};
  SoundLayer* layer = SoundLayer::Get();
  if (layer == nullptr) return out;
  ScopedCriticalSection hold(lock_);
  EffectPlayOptions options;
  Configure(configure, &options);
  SoundEventLookup found;
  SoundPlayerId started = kNoSoundPlayer;
  if (kind.start == Start::k2DFade) {
    started = StartSound2D(&found, group, id, options, start_block, fade_in);
  } else if (FindSoundEventOrCommon(&found, group, id, options.player_pool)) {
    started = kind.start == Start::k3D
                  ? layer->Play3D({0, 0, 0}, {0, 0, 0}, found.bank_id, found.cue_id, found.player_pool, false, 0, 1,
                                  0, 0, options.selector_name, options.label_name)
                  : layer->Play(found.bank_id, found.cue_id, found.player_pool, false, 0, 0, 0, 0,
                                options.selector_name, options.label_name);
  }
  SoundPlayer* player = started != kNoSoundPlayer ? layer->FindPlayer(started) : nullptr;
  if (player == nullptr) return out;
  if (!Passes(kind.cue, *player)) {
    player->Stop(0);
    return out;
  }
  Effect::Instance* r = CreateRecord(options, 0);
  if (r == nullptr) {
    player->Stop(0);
    return out;
  }
  r->sound = started;
  const bool positioned = kind.start == Start::k3D;
  if (positioned) {
    EffectRequest::SetTransform(r, position[0], position[1], position[2], *rotation);
    player->SetFollowMatrix(&r->world);
  }
  if (listener_ != nullptr &&
      listener_->OnPlaySound(r->handle(), found.bank_id, found.cue_id, positioned ? &r->world : nullptr)) {
    // The empty record is retired by the next Update.
    r->sound = kNoSoundPlayer;
    player->SetFollowMatrix(nullptr);
    player->Stop(0);
    return out;
  }
  r->sound_bank_key = found.bank_key;
  if (const uint64_t* value = sound_banks_.Find(found.bank_key)) ++reinterpret_cast<SoundBankEntry*>(*value)->count;
  player->SetSpeed(options.speed);
  if (options.start_paused != 0) player->Pause(true, 0);
  out = r->handle();
  return out;
}

EffectHandle& EffectService::PlayEffect(EffectHandle& out, uint32_t group, uint32_t id, const float position[3],
                                        const qor::math::Quaternion& rotation, EffectConfigure configure) {
  return PlayEffectCommon(out, kPlayEffect, group, id, 0, position, &rotation, 0.0f, configure);
}

EffectHandle& EffectService::PlayEffectEx(EffectHandle& out, uint32_t group, uint32_t id, const float position[3],
                                          const qor::math::Quaternion& rotation, EffectConfigure configure) {
  return PlayEffectCommon(out, kPlayEffectEx, group, id, 0, position, &rotation, 0.0f, configure);
}

EffectHandle& EffectService::PlayEffectWithOptions(EffectHandle& out, uint32_t group, uint32_t id,
                                                   const float position[3], const qor::math::Quaternion& rotation,
                                                   EffectConfigure configure) {
  return PlayEffectCommon(out, kPlayEffectWithOptions, group, id, 0, position, &rotation, 0.0f, configure);
}

EffectHandle& EffectService::PlayEffect2D(EffectHandle& out, uint32_t group, uint32_t id, uint32_t layer,
                                          const float position[2], float angle, EffectConfigure configure) {
  return PlayEffectCommon(out, kPlayEffect2D, group, id, layer, position, nullptr, angle, configure);
}

EffectHandle& EffectService::PlayEffect2DEx(EffectHandle& out, uint32_t group, uint32_t id, uint32_t layer,
                                            const float position[2], float angle, EffectConfigure configure) {
  return PlayEffectCommon(out, kPlayEffect2DEx, group, id, layer, position, nullptr, angle, configure);
}

EffectHandle& EffectService::PlaySoundEvent(EffectHandle& out, uint32_t group, uint32_t id, const float position[3],
                                            const qor::math::Quaternion& rotation, EffectConfigure configure) {
  return PlaySoundCommon(out, kPlaySoundEvent, group, id, position, &rotation, 0, 0.0f, configure);
}

EffectHandle& EffectService::PlaySoundEventEx(EffectHandle& out, uint32_t group, uint32_t id, const float position[3],
                                              const qor::math::Quaternion& rotation, EffectConfigure configure) {
  return PlaySoundCommon(out, kPlaySoundEventEx, group, id, position, &rotation, 0, 0.0f, configure);
}

EffectHandle& EffectService::PlaySound2D(EffectHandle& out, uint32_t group, uint32_t id, EffectConfigure configure) {
  return PlaySoundCommon(out, kPlaySound2D, group, id, nullptr, nullptr, 0, 0.0f, configure);
}

EffectHandle& EffectService::PlaySound2DEx(EffectHandle& out, uint32_t group, uint32_t id, EffectConfigure configure) {
  return PlaySoundCommon(out, kPlaySound2DEx, group, id, nullptr, nullptr, 0, 0.0f, configure);
}

EffectHandle& EffectService::PlaySound2DFade(EffectHandle& out, uint32_t group, uint32_t id, uint32_t start_block,
                                             float fade_in, EffectConfigure configure) {
  return PlaySoundCommon(out, kPlaySound2DFade, group, id, nullptr, nullptr, start_block, fade_in, configure);
}

}  // namespace app::system
