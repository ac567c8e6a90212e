// Sobel magnitude of the ProPhoto luminance at an interior pixel; border
// pixels have no edge.

float defringe_lum_at(uint x, uint y) {
  const uint b = (y * p.width + x) * 3u;
  return pp_lum(vec3(input_pixels[b], input_pixels[b + 1u], input_pixels[b + 2u]));
}

float defringe_edge_at(uint x, uint y) {
  if (x == 0u || y == 0u || x + 1u >= p.width || y + 1u >= p.height) return 0.0;
  precise const float gx = (defringe_lum_at(x + 1u, y - 1u) + 2.0 * defringe_lum_at(x + 1u, y) + defringe_lum_at(x + 1u, y + 1u)) -
                           (defringe_lum_at(x - 1u, y - 1u) + 2.0 * defringe_lum_at(x - 1u, y) + defringe_lum_at(x - 1u, y + 1u));
  precise const float gy = (defringe_lum_at(x - 1u, y + 1u) + 2.0 * defringe_lum_at(x, y + 1u) + defringe_lum_at(x + 1u, y + 1u)) -
                           (defringe_lum_at(x - 1u, y - 1u) + 2.0 * defringe_lum_at(x, y - 1u) + defringe_lum_at(x + 1u, y - 1u));
  return sqrt(gx * gx + gy * gy);
}
