# The window shell's build: the embedded page table (always, so every
# executable can serve the page), the shell's display-free logic (always, so
# it is tested everywhere) and the desktop executable `brivel` (only when
# BRIVEL_WITH_WINDOW is ON and WebKitGTK is present).

pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

# ---- build settings compiled into the manifest --------------------------------------
set(BRIVEL_CLOUD_BASE_URL "https://api.brivel.id" CACHE STRING
  "The cloud service's base URL (HTTPS origin, no trailing slash)")
set(BRIVEL_UPDATE_ENDPOINT "${BRIVEL_CLOUD_BASE_URL}/update/{{target}}/{{current_version}}" CACHE STRING
  "Update endpoint; {{target}} and {{current_version}} are filled in at each check")
set(BRIVEL_UPDATE_PUBKEY "" CACHE STRING
  "minisign public key of release packages (base64 of the key, or of the whole .pub file). Empty: updates are refused")
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.hpp.in
  ${CMAKE_CURRENT_BINARY_DIR}/generated/brivel_build_settings.hpp @ONLY)
target_include_directories(brivel_core PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)

# ---- embedded page -------------------------------------------------------------------
set(BRIVEL_DIST_DIR "${CMAKE_CURRENT_SOURCE_DIR}/../dist" CACHE PATH "The built page (Vite output) to embed")
get_filename_component(BRIVEL_DIST_DIR_ABS "${BRIVEL_DIST_DIR}" ABSOLUTE)

add_executable(brivel_embed_tool ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/tools/embed_page.cpp)
target_link_libraries(brivel_embed_tool PRIVATE PkgConfig::BROTLIENC)
# The generator runs at build time; sanitizers would only slow it down.
target_compile_options(brivel_embed_tool PRIVATE -fno-sanitize=all)
target_link_options(brivel_embed_tool PRIVATE -fno-sanitize=all)

# Re-globbed at every build, so a new page build is picked up without a
# manual re-configure.
file(GLOB_RECURSE BRIVEL_DIST_FILES CONFIGURE_DEPENDS "${BRIVEL_DIST_DIR_ABS}/*")
set(BRIVEL_EMBEDDED_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_files.cpp)
add_custom_command(
  OUTPUT ${BRIVEL_EMBEDDED_CPP}
  COMMAND brivel_embed_tool "${BRIVEL_DIST_DIR_ABS}" ${BRIVEL_EMBEDDED_CPP}
  DEPENDS brivel_embed_tool ${BRIVEL_DIST_FILES}
  COMMENT "Compressing the page files into the program"
  VERBATIM)
add_library(brivel_embedded_files STATIC ${BRIVEL_EMBEDDED_CPP})
target_include_directories(brivel_embedded_files PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
# page_files.cpp (in the core) reads the table and decompresses on serving.
target_link_libraries(brivel_core PUBLIC brivel_embedded_files PkgConfig::BROTLIDEC)

# ---- the shell's logic without a display ---------------------------------------------
file(GLOB BRIVEL_SHELL_CORE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/*.cpp)
add_library(brivel_shell_core STATIC ${BRIVEL_SHELL_CORE_SOURCES})
target_link_libraries(brivel_shell_core PUBLIC brivel_core PkgConfig::SODIUM CURL::libcurl)

# ---- the desktop executable ------------------------------------------------------------
set(BRIVEL_WINDOW_BUILT OFF)
if(BRIVEL_WITH_WINDOW)
  pkg_check_modules(WEBKITGTK IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
  if(WEBKITGTK_FOUND)
    file(GLOB BRIVEL_SHELL_GTK_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/gtk/*.cpp)
    add_executable(brivel ${CMAKE_CURRENT_SOURCE_DIR}/src/window_main.cpp ${BRIVEL_SHELL_GTK_SOURCES})
    target_link_libraries(brivel PRIVATE brivel_shell_core PkgConfig::WEBKITGTK)
    set(BRIVEL_WINDOW_BUILT ON)
  else()
    message(STATUS "WebKitGTK 4.1 not found: the desktop window `brivel` is not built (brivel-headless is)")
  endif()
endif()

# The test binary is defined after the fragments; wire the shell's tests in
# once the whole directory has been read.
function(brivel_wire_shell_tests)
  if(NOT TARGET brivel_tests)
    return()
  endif()
  target_link_libraries(brivel_tests PRIVATE brivel_shell_core PkgConfig::BROTLIENC)
  find_program(BRIVEL_MINISIGN minisign)
  if(BRIVEL_MINISIGN)
    target_compile_definitions(brivel_tests PRIVATE BRIVEL_MINISIGN_BIN="${BRIVEL_MINISIGN}")
  endif()
  if(TARGET brivel)
    target_compile_definitions(brivel_tests PRIVATE BRIVEL_WINDOW_BIN="$<TARGET_FILE:brivel>")
    add_dependencies(brivel_tests brivel)
  endif()
endfunction()
cmake_language(DEFER CALL brivel_wire_shell_tests)
