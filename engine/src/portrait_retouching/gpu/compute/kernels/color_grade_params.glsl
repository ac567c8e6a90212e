// The colour kernels' shared 352-byte parameter block (binding 2), the
// layout of color_grading::ColorGradeUniform.

layout(std140, binding = 2) uniform Params {
  uint width;
  uint height;
  uint _pad0;
  uint _pad1;
  vec3 calib_0;
  float _pad2;
  vec3 calib_1;
  float _pad3;
  vec3 calib_2;
  float shadow_tint;
  float temp;
  float tint;
  float exp_mul;
  float contrast_g;
  float brightness_amt;
  float dehaze;
  float dehaze_airlight;
  float blacks;
  float whites;
  float toe_gamma;
  float vibrance;
  float saturation;
  float grain_amount;
  float vignette_amount;
  float vignette_midpoint;
  float hue_center;
  float hue_range;
  float smoothness;
  float hue_shift;
  float sat_shift;
  float lum_shift;
  float sh_hue;
  float sh_sat;
  float sh_lum;
  float mt_hue;
  float mt_sat;
  float mt_lum;
  float hi_hue;
  float hi_sat;
  float hi_lum;
  float glob_hue;  // gl_hue: names starting gl_ are reserved in GLSL
  float glob_sat;
  float glob_lum;
  float blending;
  float balance;
  float _pad4;
  vec4 hsl[6];
  vec3 wb_0;
  float _pad5;
  vec3 wb_1;
  float _pad6;
  vec3 wb_2;
  float _pad7;
} p;
