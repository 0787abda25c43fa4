// The build settings of the manifest, filled in by CMake.
#include "app/manifest.hpp"

#if __has_include("brivel_build_settings.hpp")
#include "brivel_build_settings.hpp"
#else
#define BRIVEL_CLOUD_BASE_URL_SETTING "https://api.brivel.id"
#define BRIVEL_UPDATE_ENDPOINT_SETTING "https://api.brivel.id/update/{{target}}/{{current_version}}"
#define BRIVEL_UPDATE_PUBKEY_SETTING ""
#endif

namespace brivel::manifest {

const char* cloud_base_url() { return BRIVEL_CLOUD_BASE_URL_SETTING; }
const char* update_endpoint() { return BRIVEL_UPDATE_ENDPOINT_SETTING; }
const char* update_public_key() { return BRIVEL_UPDATE_PUBKEY_SETTING; }

}  // namespace brivel::manifest
