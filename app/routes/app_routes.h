/*
 * Route names, compared as text by MyApp's guard and close handling.
 */
#pragma once

namespace zv::routes {

inline constexpr const char* kSplash = "splash";
inline constexpr const char* kLogin = "login";
inline constexpr const char* kApp = "app";

}  // namespace zv::routes
