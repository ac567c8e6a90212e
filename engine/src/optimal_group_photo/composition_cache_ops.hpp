#pragma once

namespace zv::optimal_group_photo {

// Operation 9: empties the layer, landmark and expression-edit caches, the
// expression model's feature and motion caches and the two byte slots.
// Models, sessions, the preview base and the export outcome text stay.
void clear_composition_caches();

}  // namespace zv::optimal_group_photo
