#include "bench_observers.h"

namespace world_bench {

bool CountingObserver::AcceptsNotification(uint32_t kind) { return (kind & 0x7FF) != 0; }
void CountingObserver::OnNotification(const app::system::GameWorld::Notification& n) { sum += n.kind; }

}  // namespace world_bench
