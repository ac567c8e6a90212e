#pragma once

// A bounded multi-producer channel: send blocks while `capacity` items wait
// and fails once the receiver is gone; receive blocks and returns none once
// every sender is gone and nothing is left. receive_for waits a limited time
// and try_receive not at all; both tell an empty channel from a closed one.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace zv::face_cluster {

enum class ReceiveState { Ready, Empty, Closed };

template <typename T>
class BoundedChannel {
 public:
  explicit BoundedChannel(size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

  // False (and the item dropped) when the receiver has gone.
  bool send(T item) {
    std::unique_lock<std::mutex> l(mu_);
    not_full_.wait(l, [&] { return receiver_gone_ || items_.size() < capacity_; });
    if (receiver_gone_) return false;
    items_.push_back(std::move(item));
    not_empty_.notify_one();
    return true;
  }

  std::optional<T> receive() {
    std::unique_lock<std::mutex> l(mu_);
    not_empty_.wait(l, [&] { return !items_.empty() || senders_ == 0; });
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    not_full_.notify_one();
    return item;
  }

  // Ready with `out` set; Empty when nothing came within `wait`; Closed when
  // every sender is gone and nothing is left.
  ReceiveState receive_for(std::chrono::milliseconds wait, std::optional<T>& out) {
    std::unique_lock<std::mutex> l(mu_);
    if (!not_empty_.wait_for(l, wait, [&] { return !items_.empty() || senders_ == 0; })) return ReceiveState::Empty;
    if (items_.empty()) return ReceiveState::Closed;
    out.emplace(std::move(items_.front()));
    items_.pop_front();
    not_full_.notify_one();
    return ReceiveState::Ready;
  }
  ReceiveState try_receive(std::optional<T>& out) { return receive_for(std::chrono::milliseconds(0), out); }

  void add_sender() {
    std::lock_guard<std::mutex> l(mu_);
    ++senders_;
  }
  void drop_sender() {
    std::lock_guard<std::mutex> l(mu_);
    if (senders_ > 0 && --senders_ == 0) not_empty_.notify_all();
  }
  void drop_receiver() {
    std::lock_guard<std::mutex> l(mu_);
    receiver_gone_ = true;
    items_.clear();
    not_full_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable not_full_, not_empty_;
  std::deque<T> items_;
  size_t capacity_;
  size_t senders_ = 0;
  bool receiver_gone_ = false;
};

// Sending end; the channel sees the sender gone when the last one is destroyed.
template <typename T>
class ChannelSender {
 public:
  explicit ChannelSender(std::shared_ptr<BoundedChannel<T>> ch) : ch_(std::move(ch)) { ch_->add_sender(); }
  ~ChannelSender() {
    if (ch_) ch_->drop_sender();
  }
  ChannelSender(ChannelSender&& o) noexcept : ch_(std::move(o.ch_)) {}
  ChannelSender(const ChannelSender&) = delete;
  ChannelSender& operator=(const ChannelSender&) = delete;
  bool send(T item) const { return ch_->send(std::move(item)); }
  // Another sending end of the same channel.
  ChannelSender clone() const { return ChannelSender(ch_); }

 private:
  std::shared_ptr<BoundedChannel<T>> ch_;
};

// Receiving end; senders see the receiver gone when it is destroyed.
template <typename T>
class ChannelReceiver {
 public:
  explicit ChannelReceiver(std::shared_ptr<BoundedChannel<T>> ch) : ch_(std::move(ch)) {}
  ~ChannelReceiver() {
    if (ch_) ch_->drop_receiver();
  }
  ChannelReceiver(ChannelReceiver&& o) noexcept : ch_(std::move(o.ch_)) {}
  ChannelReceiver(const ChannelReceiver&) = delete;
  ChannelReceiver& operator=(const ChannelReceiver&) = delete;
  std::optional<T> receive() const { return ch_->receive(); }
  ReceiveState receive_for(std::chrono::milliseconds wait, std::optional<T>& out) const {
    return ch_->receive_for(wait, out);
  }
  ReceiveState try_receive(std::optional<T>& out) const { return ch_->try_receive(out); }

 private:
  std::shared_ptr<BoundedChannel<T>> ch_;
};

// A channel with its one receiving end and a first sending end.
template <typename T>
struct ChannelPair {
  ChannelSender<T> sender;
  ChannelReceiver<T> receiver;
};
template <typename T>
ChannelPair<T> make_channel(size_t capacity) {
  auto ch = std::make_shared<BoundedChannel<T>>(capacity);
  return ChannelPair<T>{ChannelSender<T>(ch), ChannelReceiver<T>(ch)};
}

}  // namespace zv::face_cluster
