#include "game_data/ticker_for_database_service.h"

#include "game_data/database.h"

namespace app::system {

const zk::TypeTag TickerForDatabaseService::kTypeTag{"app::system::TickerForDatabaseService"};

TickerForDatabaseService::TickerForDatabaseService(Database* database, FrameTimeHook frame_time, void* context)
    : zk::TickProxy(kName, kPhase), database_(database), frame_time_(frame_time), context_(context) {}

void TickerForDatabaseService::Tick(const zk::TickArgument& argument) {
  if (database_ != nullptr) database_->Update();
  if (frame_time_ != nullptr) frame_time_(context_, argument.time_step);
}

}  // namespace app::system
