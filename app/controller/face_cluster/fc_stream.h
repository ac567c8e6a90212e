#pragma once

#include "utils/read_stream.h"

namespace zv::fc {

using zv::readStream;

}  // namespace zv::fc
