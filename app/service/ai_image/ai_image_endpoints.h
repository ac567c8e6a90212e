// Base URLs, hosts and names of the AI image services the application knows
// by address. They are build settings: a build may point them elsewhere by
// defining the macros.
#pragma once

#ifndef ZV_AI_OPENAI_BASE_URL
#define ZV_AI_OPENAI_BASE_URL "https://api.openai.com/v1"
#endif
#ifndef ZV_AI_GOOGLE_OPENAI_COMPAT_BASE_URL
#define ZV_AI_GOOGLE_OPENAI_COMPAT_BASE_URL "https://generativelanguage.googleapis.com/v1beta/openai"
#endif
// Relay service A: its API host, and the host it answers on when the main
// one drops connections.
#ifndef ZV_AI_RELAY_A_HOST
#define ZV_AI_RELAY_A_HOST "api.relay-a.example.com"
#endif
#ifndef ZV_AI_RELAY_A_ALT_HOST
#define ZV_AI_RELAY_A_ALT_HOST "api2.relay-a.example.com"
#endif
#ifndef ZV_AI_RELAY_A_NAME
#define ZV_AI_RELAY_A_NAME "中转站A"
#endif
#ifndef ZV_AI_RELAY_B_HOST
#define ZV_AI_RELAY_B_HOST "api.relay-b.example.com"
#endif
// The part of a base URL by which relay service B is recognised.
#ifndef ZV_AI_RELAY_B_LABEL
#define ZV_AI_RELAY_B_LABEL "relay-b"
#endif
#ifndef ZV_AI_RELAY_B_NAME
#define ZV_AI_RELAY_B_NAME "中转站B"
#endif
#ifndef ZV_AI_RELAY_B_SHORT_NAME
#define ZV_AI_RELAY_B_SHORT_NAME "B站"
#endif

namespace zv {

inline constexpr const char* kOpenAiOfficialBaseUrl = ZV_AI_OPENAI_BASE_URL;
inline constexpr const char* kGoogleAiOfficialBaseUrl = ZV_AI_GOOGLE_OPENAI_COMPAT_BASE_URL;
inline constexpr const char* kRelayServiceAHost = ZV_AI_RELAY_A_HOST;
inline constexpr const char* kRelayServiceAAltHost = ZV_AI_RELAY_A_ALT_HOST;
inline constexpr const char* kRelayServiceABaseUrl = "https://" ZV_AI_RELAY_A_HOST "/v1";
inline constexpr const char* kRelayServiceAName = ZV_AI_RELAY_A_NAME;
inline constexpr const char* kRelayServiceBBaseUrl = "https://" ZV_AI_RELAY_B_HOST "/v1";
inline constexpr const char* kRelayServiceBLabel = ZV_AI_RELAY_B_LABEL;
inline constexpr const char* kRelayServiceBName = ZV_AI_RELAY_B_NAME;
inline constexpr const char* kRelayServiceBShortName = ZV_AI_RELAY_B_SHORT_NAME;

}  // namespace zv
