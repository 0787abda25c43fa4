// The application's identity and window, compiled in. Nothing here changes at
// run time; the cloud and updater settings are build settings (CMake cache
// variables), so a release build names its own endpoint and key and no
// private key ever lives in the sources.
#pragma once

namespace brivel::manifest {

inline constexpr const char* kProductName = "Brivel";
inline constexpr const char* kVersion = "0.2.9";
// Names the data directory under $XDG_DATA_HOME.
inline constexpr const char* kIdentifier = "id.brivel.pembukuan";
inline constexpr const char* kWindowTitle = "Brivel — Pembukuan Bisnis";
inline constexpr const char* kDescription = "Pembukuan rapi, bisnis lebih pasti — Akuntansi untuk UMKM Indonesia";
inline constexpr const char* kAuthors = "Tosquill × Harnopy";
inline constexpr const char* kExecutableName = "brivel";

// The one window.
inline constexpr const char* kWindowLabel = "main";
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 800;
inline constexpr int kWindowMinWidth = 800;
inline constexpr int kWindowMinHeight = 600;

// The page's own scheme and origin in the window.
inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppOrigin = "app://localhost";

// Build settings (see cmake/window.cmake).
const char* cloud_base_url();
// The endpoint template with "{{target}}" and "{{current_version}}".
const char* update_endpoint();
// Empty when the build names no key: every update is then refused.
const char* update_public_key();

}  // namespace brivel::manifest
