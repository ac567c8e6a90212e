/*
 * Hands out call stamps from one process-wide atomic counter and keeps the running call's stamp in
 * a thread-local that nested scopes restore.
 */
#include "bridge/call_order.hpp"

#include <atomic>

namespace zv::bridge {

namespace {

std::atomic<uint64_t> g_next{1};
thread_local uint64_t t_current = 0;

}  // namespace

uint64_t stamp_call() { return g_next.fetch_add(1, std::memory_order_relaxed); }

uint64_t current_call_order() { return t_current; }

CallOrderScope::CallOrderScope(uint64_t order) : before_(t_current) { t_current = order; }

CallOrderScope::~CallOrderScope() { t_current = before_; }

}  // namespace zv::bridge
