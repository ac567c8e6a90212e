// Base URLs of the built-in AI image vendors. They are build settings: a
// build may point them elsewhere by defining the macros.
#pragma once

#ifndef ZV_AI_OPENAI_BASE_URL
#define ZV_AI_OPENAI_BASE_URL "https://api.openai.com/v1"
#endif
#ifndef ZV_AI_GOOGLE_OPENAI_COMPAT_BASE_URL
#define ZV_AI_GOOGLE_OPENAI_COMPAT_BASE_URL "https://generativelanguage.googleapis.com/v1beta/openai"
#endif

namespace zv {

inline constexpr const char* kOpenAiOfficialBaseUrl = ZV_AI_OPENAI_BASE_URL;
inline constexpr const char* kGoogleAiOfficialBaseUrl = ZV_AI_GOOGLE_OPENAI_COMPAT_BASE_URL;

}  // namespace zv
