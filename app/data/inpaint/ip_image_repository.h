#pragma once

#include "data/database.h"
#include "data/inpaint/ip_records.h"
#include "data/kind_image_rows.h"

namespace zv {

// The rows of ip_images (see KindImageRepository). A deletion removes the
// row only; the page removes the photo's edit files.
class IpImageRepository : public KindImageRepository<IpImage> {
 public:
  explicit IpImageRepository(AppDatabase& database = AppDatabase::instance());
};

}  // namespace zv
