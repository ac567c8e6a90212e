#pragma once

#include "api/engine_export.hpp"

// Build identity of the engine library, readable before the bridge is bound.
ZV_EXPORT const char* engine_build_version(void);
