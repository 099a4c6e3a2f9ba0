#include "engine/ticker_record.h"

namespace zk::_private_ {

void RunTickerRecords(Ticker* first, uint32_t roots, const TickArgument& argument) {
  (void)roots;
  // The list is in dependency order, so running it front to back honours every edge.
  for (Ticker* r = first; r != nullptr; r = r->next) {
    r->argument = argument;
    r->Run();
  }
}

}  // namespace zk::_private_
