#pragma once
// The application's compiled-in identity and window configuration. The bundle identifier and
// the version are platform::kBundleIdentifier and platform::kVersion ("platform/identity.h").

#include <string_view>

namespace quorvello::host {

inline constexpr std::string_view kProductName = "Quorvello";
inline constexpr std::string_view kEntryPage = "index.html";

inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "Quorvello \u00b7 Dozez Adurizove";
inline constexpr int kWindowWidth = 1240;
inline constexpr int kWindowHeight = 820;
inline constexpr int kWindowMinWidth = 960;
inline constexpr int kWindowMinHeight = 640;

/// The app's own scheme; the page's origin is exactly kAppOrigin.
inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppOrigin = "app://localhost";

} // namespace quorvello::host
