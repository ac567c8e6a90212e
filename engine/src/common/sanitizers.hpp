#pragma once

// ZV_THREAD_SANITIZER is 1 in a ThreadSanitizer build (GCC and Clang).
#if defined(__SANITIZE_THREAD__)
#define ZV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZV_THREAD_SANITIZER 1
#endif
#endif
#ifndef ZV_THREAD_SANITIZER
#define ZV_THREAD_SANITIZER 0
#endif
