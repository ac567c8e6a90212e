// Gives engine messages back to the engine off the interface thread.
#pragma once

#include "zorvik/bridge/bridge_abi.h"

// Runs [release] for [holder] at once on any thread but the application's
// main one; there it is queued for a thread of its own. Freeing a message
// takes the lock of the heap arena the engine's worker allocated it in, and
// that worker may hold it for long (trimming the heap after a photo): the
// interface would stand still meanwhile.
void releaseEngineMessage(ZvMessageRelease release, void* holder);
