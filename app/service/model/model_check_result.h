#pragma once

#include "service/model/model_file_map.h"

namespace zv {

// A feature's model check: the files still to fetch, in catalogue order.
struct ModelCheckResult {
  bool allPresent = false;
  ModelFileMap missing;  // download address -> save path
};

}  // namespace zv
