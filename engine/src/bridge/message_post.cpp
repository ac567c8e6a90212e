/*
 * Moves each message into a heap holder and offers it to the registered function; whoever ends up
 * with the holder frees it. Both globals are atomic, so posting takes no lock.
 */
#include "bridge/message_post.hpp"

#include <atomic>
#include <string>

#include "bridge/bridge_log.hpp"

namespace zv::bridge {
namespace {

std::atomic<ZvPostFunction> g_post{nullptr};
std::atomic<bool> g_silenced{false};

}  // namespace

void set_post_function(ZvPostFunction fn) {
  g_post.store(fn);
  // Registering again, even with null, ends an earlier silence.
  g_silenced.store(false);
}

void silence_posting() { g_silenced.store(true); }

void release_posted_message(void* /*context*/, void* holder) { delete static_cast<Message*>(holder); }

void post_message(std::int64_t port, Message message) noexcept {
  if (g_silenced.load()) return;
  const ZvPostFunction fn = g_post.load();
  if (fn == nullptr) {
    log_warning("no posting function registered; message to port " + std::to_string(port) + " dropped");
    return;
  }
  try {
    auto* holder = new Message(std::move(message));
    ZvMessage m{holder->data(), static_cast<std::int64_t>(holder->size()), holder, &release_posted_message};
    // Accepted, the holder belongs to the receiver, which frees it through release_posted_message;
    // refused, it is still owned here and must be deleted once.
    if (!fn(port, &m)) {
      delete holder;
      log_warning("port " + std::to_string(port) + " refused a message; dropped");
    }
  } catch (...) {
    // Out of memory while posting: the message is lost, the engine goes on.
  }
}

}  // namespace zv::bridge
