#pragma once

namespace zv {

// Gives the heap's freed pages back to the system a while after pick
// connections come and go. A flood's thousands of connections leave their
// freed socket objects and buffers scattered through the heap, which keeps
// them resident (it returns only what lies at its very top) until new ones
// happen to reuse them. At most once a second while connections keep
// coming and ending, never within the call that says so, and on a pool
// thread: the return walks the whole heap (a few ms with 7,500 sockets
// open). Does nothing without an application or off its thread.
void pickReturnFreedHeapSoon();

// Returns what the heap holds freed now; true when some went back.
bool pickReturnFreedHeapNow();

}  // namespace zv
