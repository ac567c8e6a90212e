// The program allocates through jemalloc (linked in only with it). Read by
// jemalloc at its start: freed pages go back to the system after about a
// second, from its own thread, so a burst of photo buffers neither stays
// held nor is handed back on the interface thread.
extern "C" {
const char* malloc_conf = "background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0";
}
