#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zv::bridge {

// A bytes argument read in place: a view of the call's argument buffer that
// keeps the buffer alive, so a large blob reaches the work without being
// copied on the calling thread. The buffer is freed when the last view of it
// goes (or at once when a call takes none). Work that keeps the bytes past
// its call converts to a vector, which copies.
class ArgBytes {
 public:
  ArgBytes() = default;
  // Bytes the holder owns itself (tests and direct callers of the work).
  ArgBytes(std::vector<std::uint8_t> owned) {  // NOLINT: converting on purpose
    auto held = std::make_shared<const std::vector<std::uint8_t>>(std::move(owned));
    view_ = std::span<const std::uint8_t>(*held);
    keeper_ = std::move(held);
  }
  ArgBytes(std::shared_ptr<const void> keeper, std::span<const std::uint8_t> view)
      : keeper_(std::move(keeper)), view_(view) {}

  std::span<const std::uint8_t> span() const { return view_; }
  const std::uint8_t* data() const { return view_.data(); }
  std::size_t size() const { return view_.size(); }
  bool empty() const { return view_.empty(); }

  // A temporary would leave the view dangling: only a held ArgBytes lends it.
  operator std::span<const std::uint8_t>() const& { return view_; }
  operator std::span<const std::uint8_t>() const&& = delete;
  operator std::vector<std::uint8_t>() const { return {view_.begin(), view_.end()}; }

  // Lets go of the bytes early, and of the call's buffer with its last view.
  void reset() {
    view_ = {};
    keeper_.reset();
  }

 private:
  std::shared_ptr<const void> keeper_;
  std::span<const std::uint8_t> view_;
};

}  // namespace zv::bridge
