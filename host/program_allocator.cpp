// The program allocates through jemalloc (linked in only with it). Read by
// jemalloc at its start: freed pages go back to the system after about a
// twentieth of a second, from its own thread, so a burst of photo buffers
// neither stays held nor is handed back on the interface thread. Blocks of
// 8 MiB and more (photos, the networks' activations) stay in the same
// arenas: in jemalloc's arena of their own they went back at once on the
// freeing thread and were faulted in again by the next photo, a fifth of
// smart pick's processor time; held a second instead, a face batch peaked
// 330 MiB higher on 3 cores.
extern "C" {
const char* malloc_conf = "background_thread:true,dirty_decay_ms:50,muzzy_decay_ms:0,oversize_threshold:0";
}
