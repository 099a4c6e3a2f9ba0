#include "collision/checker_holds.h"

namespace zk {

namespace {

thread_local const CollisionChecker* t_stage_checker = nullptr;

}  // namespace

StageScope::StageScope(const CollisionChecker* checker) : saved_(t_stage_checker) { t_stage_checker = checker; }

StageScope::~StageScope() { t_stage_checker = saved_; }

bool StageScope::IsStageOf(const CollisionChecker* checker) { return t_stage_checker == checker; }

}  // namespace zk
