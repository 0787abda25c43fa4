// The application's identity, compiled in.
#pragma once

namespace brivel::manifest {

inline constexpr const char* kProductName = "Brivel";
inline constexpr const char* kVersion = "0.2.9";
// Names the data directory under $XDG_DATA_HOME.
inline constexpr const char* kIdentifier = "id.brivel.pembukuan";
inline constexpr const char* kWindowTitle = "Brivel — Pembukuan Bisnis";

}  // namespace brivel::manifest
