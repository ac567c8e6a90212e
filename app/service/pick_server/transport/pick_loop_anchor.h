#pragma once

#include <QObject>

namespace zv {

// The object that helpers made once per loop (the output watches' ticker,
// the heap's return timer) hang from, so that they run on the loop that
// made them and go with it: the application on its own thread, a
// PickLoopAnchor on a thread of the server's, none elsewhere.
QObject* pickLoopAnchor();

// Held on a thread's stack for the whole of its loop.
class PickLoopAnchor : public QObject {
 public:
  PickLoopAnchor();
  ~PickLoopAnchor() override;
};

}  // namespace zv
