#include "planted/link.h"

namespace planted {

void Link::OutOfLine() {}

}  // namespace planted
