/*
 * Returns a string literal with static lifetime; callers must not free it.
 */
#include "api/engine_version.hpp"

const char* engine_build_version(void) { return "1.0.0"; }
