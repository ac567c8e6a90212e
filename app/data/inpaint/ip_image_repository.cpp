/*
 * Binds the shared image-row repository to the ip_images table.
 */
#include "data/inpaint/ip_image_repository.h"

namespace zv {

IpImageRepository::IpImageRepository(AppDatabase& database)
    : KindImageRepository(database, QStringLiteral("ip_images")) {}

}  // namespace zv
