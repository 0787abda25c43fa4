# The report benchmark: generates large books and times every report command
# through the bridge against the bare SQL aggregate (see scripts/bench).
set(BRIVEL_BENCH_DIR ${CMAKE_CURRENT_SOURCE_DIR}/../../bench)
add_executable(brivel_bench ${BRIVEL_BENCH_DIR}/bench_main.cpp ${BRIVEL_BENCH_DIR}/books_generator.cpp)
target_include_directories(brivel_bench PRIVATE ${BRIVEL_BENCH_DIR})
target_link_libraries(brivel_bench PRIVATE brivel_core)
