#pragma once

// Symbols of the bridge are the only ones the engine library shows.
#define ZV_EXPORT extern "C" __attribute__((visibility("default")))
