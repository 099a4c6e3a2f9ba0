#include "control/camera/game_camera_machines.h"

#include <algorithm>

#include "control/camera/game_camera.h"

namespace app::system {

bool GameCameraStateMachine::AddState(uint32_t id) {
  if (Find(id) != nullptr) return false;
  states_.push_back(StateData{id, {}});
  return true;
}

bool GameCameraStateMachine::AddCondition(uint32_t from_id, uint32_t to_id, uint32_t kind) {
  if (Find(to_id) == nullptr) return false;
  for (StateData& s : states_) {
    if (s.id == from_id) {
      s.conditions.push_back(ConditionData{kind, to_id});
      return true;
    }
  }
  return false;
}

bool GameCameraStateMachine::Satisfied(uint32_t kind, uint32_t bits) {
  switch (kind) {
    case 0: return (bits & kInputGiven) != 0;
    case 1: return (bits & kAimRequested) != 0;
    case 2: return (bits & kAimRequested) == 0;
    default: return false;
  }
}

const GameCameraStateMachine::StateData* GameCameraStateMachine::Find(uint32_t id) const {
  for (const StateData& s : states_) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

void GameCameraStateMachine::Evaluate(uint32_t bits) {
  const StateData* state = Find(current_);
  if (state == nullptr) return;
  for (const ConditionData& c : state->conditions) {
    if (!Satisfied(c.kind, bits)) continue;
    // A target id that is not listed leaves no current state.
    const uint32_t next = Find(c.target) != nullptr ? c.target : kNoState;
    if (next == current_) return;
    const uint32_t old = current_;
    current_ = next;
    if (owner_ != nullptr) owner_->PushBehaviorLayer(old, next);
    return;
  }
}

void GameCameraParamMachine::SetParam(uint32_t id, uint32_t priority, float blend_frames, bool exclusive) {
  if (exclusive) {
    std::erase_if(params_, [&](const ParamData& p) { return p.priority == priority && p.id != id; });
  }
  auto it = std::find_if(params_.begin(), params_.end(), [&](const ParamData& p) { return p.id == id; });
  if (it != params_.end()) {
    it->priority = priority;
    it->blend_frames = blend_frames;
  } else {
    params_.insert(params_.begin(), ParamData{id, priority, blend_frames});
  }
  dirty_ = 1;
}

void GameCameraParamMachine::RemoveParamsOfPriority(uint32_t priority, float blend_frames) {
  bool removed_current = false;
  std::erase_if(params_, [&](const ParamData& p) {
    if (p.priority != priority) return false;
    removed_current |= p.id == current_id_;
    return true;
  });
  blend_override_ = blend_frames;
  if (removed_current) dirty_ = 1;
}

void GameCameraParamMachine::Switch(uint32_t id, float blend) {
  current_id_ = id;
  if (owner_ != nullptr) owner_->SetCameraParam(id, blend);
}

void GameCameraParamMachine::Update() {
  if (!dirty_) return;
  dirty_ = 0;
  const ParamData* winner = nullptr;
  for (const ParamData& p : params_) {
    if (winner == nullptr || p.priority < winner->priority) winner = &p;
  }
  if (winner == nullptr) {
    if (current_id_ != 0) Switch(0, kDefaultBlendFrames);
    return;
  }
  if (winner->id == current_id_) return;
  const float blend = blend_override_ > 0.0f ? blend_override_ : winner->blend_frames;
  blend_override_ = 0.0f;
  Switch(winner->id, blend);
}

void GameCameraParamMachine::Clear() {
  params_.clear();
  if (current_id_ != 0) dirty_ = 1;
}

}  // namespace app::system
