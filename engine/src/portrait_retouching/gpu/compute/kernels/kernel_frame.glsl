// Shared frame of every kernel: workgroups of 256 invocations, one element
// each, dispatched as (min(groups, 65535), ceil(groups / 65535), 1).

uint kernel_index() {
  return gl_GlobalInvocationID.y * gl_NumWorkGroups.x * 256u + gl_GlobalInvocationID.x;
}
