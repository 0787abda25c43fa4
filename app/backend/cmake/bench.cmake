# The report benchmark: generates large books and times every report command
# through the bridge against the bare SQL aggregate (see scripts/bench).
set(BRIVEL_BENCH_DIR ${CMAKE_CURRENT_SOURCE_DIR}/../../bench)
add_executable(brivel_bench ${BRIVEL_BENCH_DIR}/bench_main.cpp ${BRIVEL_BENCH_DIR}/books_generator.cpp)
target_include_directories(brivel_bench PRIVATE ${BRIVEL_BENCH_DIR})
target_link_libraries(brivel_bench PRIVATE brivel_core)
# The restore's memory is measured in the headless host itself, as the page
# drives it: the bench starts it and sends the batches over loopback HTTP. The
# host is defined after the fragments are read.
function(brivel_wire_bench_host)
  if(TARGET brivel-headless)
    target_link_libraries(brivel_bench PRIVATE PkgConfig::HTTPLIB)
    target_compile_definitions(brivel_bench PRIVATE BRIVEL_HEADLESS_BIN="$<TARGET_FILE:brivel-headless>")
    add_dependencies(brivel_bench brivel-headless)
  endif()
endfunction()
cmake_language(DEFER CALL brivel_wire_bench_host)
