// The kernels were written against WGSL's arithmetic; where GLSL differs,
// use these instead of the GLSL built-ins.

// WGSL round(): halves go to the even neighbour (GLSL round() may not).
float wgsl_round(float v) { return roundEven(v); }
vec3 wgsl_round(vec3 v) { return roundEven(v); }

// WGSL's float %: the remainder keeps the dividend's sign, like C fmod
// (GLSL mod() keeps the divisor's).
float wgsl_rem(float a, float b) { return a - b * trunc(a / b); }
vec3 wgsl_rem(vec3 a, vec3 b) { return a - b * trunc(a / b); }
