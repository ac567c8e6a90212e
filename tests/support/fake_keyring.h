// A system keyring in memory for the token stores: it can refuse to answer,
// answer reads but refuse writes, or accept writes and forget them, as the
// keyrings of some desktops do.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

#include "service/api/session_token_vault.h"

namespace zv::testing_support {

struct FakeKeyringState {
  std::optional<QString> stored;
  bool unavailable = false;
  bool refusesWrites = false;
  bool forgetsWrites = false;
  int writes = 0;
};

class FakeKeyringBackend : public TokenBackend {
 public:
  explicit FakeKeyringBackend(std::shared_ptr<FakeKeyringState> state) : state_(std::move(state)) {}

  QFuture<std::optional<QString>> read() override {
    if (state_->unavailable) return failed<std::optional<QString>>("keyring not running");
    return QtFuture::makeReadyFuture(state_->stored);
  }
  QFuture<void> write(const QString& token) override {
    ++state_->writes;
    if (state_->unavailable || state_->refusesWrites) return failed<void>("keyring refused the write");
    if (!state_->forgetsWrites) state_->stored = token.isEmpty() ? std::nullopt : std::optional<QString>(token);
    return QtFuture::makeReadyFuture();
  }
  QFuture<void> erase() override { return write(QString()); }

 private:
  template <typename T>
  static QFuture<T> failed(const char* why) {
    return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(std::runtime_error(why)));
  }
  std::shared_ptr<FakeKeyringState> state_;
};

}  // namespace zv::testing_support
