// Nearest-cell lookup in 512 × 512 face-parsing maps stored back to back.
// An affine entry is eight floats: the image-to-map matrix (six), the
// offset of its map in floats (bits of a uint) and padding. Halves round to
// the even cell, so a map position of -0.5 still reads cell 0.

const uint PARSING_SIDE = 512u;
const uint AFFINE_FLOATS = 8u;

// True, with the map's value, when image position (x, y) falls on entry
// `e`'s map.
bool parsing_lookup(uint e, float x, float y, out float value) {
  const uint a = e * AFFINE_FLOATS;
  const float sx = affines[a] * x + affines[a + 1u] * y + affines[a + 2u];
  const float sy = affines[a + 3u] * x + affines[a + 4u] * y + affines[a + 5u];
  const float ix = roundEven(sx);
  const float iy = roundEven(sy);
  // Also refuses NaN.
  value = 0.0;
  if (!(ix >= 0.0 && ix < float(PARSING_SIDE) && iy >= 0.0 && iy < float(PARSING_SIDE))) return false;
  const uint offset = floatBitsToUint(affines[a + 6u]);
  value = mask_data[offset + uint(iy) * PARSING_SIDE + uint(ix)];
  return true;
}
