// The ID-photo sizes of the process: fetched from the backend once
// a load succeeds, then kept; a failure is logged and tried again next time.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

#include "data/id_photo/id_photo_sizes.h"

namespace zv {

// None when the backend fails, answers badly or offers nothing selectable.
QFuture<std::optional<IdPhotoSpecsConfig>> loadIdPhotoSpecsConfig();

// Tests only: forget the kept configuration.
void resetIdPhotoSpecsConfigForTesting();

}  // namespace zv
