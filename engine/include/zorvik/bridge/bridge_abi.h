#pragma once

// The C-level contract between the engine library and the application: the
// message object handed to the application's posting function and the
// signatures of the runtime hooks. Plain C so both halves include the same
// file; nothing here depends on the engine or on Qt.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Frees a posted message's bytes and holder; `context` is ignored.
typedef void (*ZvMessageRelease)(void* context, void* holder);

// One engine message (action byte and payload). The object itself lives only
// for the duration of the posting call; when the posting function returns
// true the receiver owns `holder` and must call `release(NULL, holder)` once
// after it has let go of `data`. When it returns false the engine frees it.
typedef struct ZvMessage {
  const uint8_t* data;
  int64_t length;
  void* holder;
  ZvMessageRelease release;
} ZvMessage;

// Delivers one message to the application's receive port `port`; may be
// called from any engine thread. Returns false when the port is closed.
typedef bool (*ZvPostFunction)(int64_t port, ZvMessage* message);

// The function returned by the shutdown hook; the argument is ignored.
typedef void (*ZvShutdownCallback)(void* unused);

// Message action bytes.
enum {
  ZV_ACTION_OK = 0,
  ZV_ACTION_ERROR = 1,
  ZV_ACTION_END_OF_STREAM = 2,
  ZV_ACTION_FAULT = 3
};

// Identifies the bridge description both halves were built from.
#define ZV_BRIDGE_CONTENT_HASH ((int32_t)0x84DD7018u)

#ifdef __cplusplus
}
#endif
