# libFuzzer targets (clang only): the page's call bodies as the hosts read
# them, the bridge decodes them and the error replies quote them, the bank
# statement parser and the scenario reader. They are built in a build of
# their own, configured with clang and -DBRIVEL_FUZZ=ON; scripts/fuzz builds
# them and runs each for a bounded time over its corpus in fuzz/corpus/.
option(BRIVEL_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(BRIVEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "BRIVEL_FUZZ needs clang: configure with CXX=clang++ CC=clang")
  endif()
  set(BRIVEL_FUZZ_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  set(BRIVEL_SRC ${CMAKE_CURRENT_SOURCE_DIR}/src)
  # Only the sources the three readers need, instrumented for coverage.
  file(GLOB BRIVEL_FUZZ_SOURCES ${BRIVEL_SRC}/db/*.cpp ${BRIVEL_SRC}/util/*.cpp)
  list(APPEND BRIVEL_FUZZ_SOURCES
    ${BRIVEL_SRC}/bridge/bridge.cpp ${BRIVEL_SRC}/bridge/json_input.cpp ${BRIVEL_SRC}/bridge/json_writer.cpp
    ${BRIVEL_SRC}/commands/banking/bank.cpp ${BRIVEL_SRC}/commands/core/files.cpp
    ${BRIVEL_SRC}/commands/samples/seed.cpp ${BRIVEL_SRC}/commands/trade/products.cpp
    ${BRIVEL_SRC}/commands/trade/csv_import.cpp
    ${BRIVEL_SRC}/commands/trade/contacts.cpp ${BRIVEL_SRC}/commands/trade/document_voids.cpp
    ${BRIVEL_SRC}/commands/core/audit.cpp ${BRIVEL_SRC}/commands/core/deletions.cpp
    ${BRIVEL_SRC}/commands/ledger/journal.cpp ${BRIVEL_SRC}/commands/trade/documents.cpp
    ${BRIVEL_SRC}/commands/ledger/void_registry.cpp ${BRIVEL_SRC}/commands/ledger/accounts.cpp
    ${BRIVEL_SRC}/commands/ledger/posting.cpp
    ${BRIVEL_SRC}/commands/core/checks.cpp ${BRIVEL_SRC}/commands/ledger/report_sql.cpp)
  add_library(brivel_fuzz_base STATIC ${BRIVEL_FUZZ_SOURCES})
  target_include_directories(brivel_fuzz_base PUBLIC ${BRIVEL_SRC})
  target_compile_options(brivel_fuzz_base PUBLIC ${BRIVEL_FUZZ_FLAGS} PRIVATE -fsanitize=fuzzer-no-link)
  target_link_options(brivel_fuzz_base PUBLIC ${BRIVEL_FUZZ_FLAGS})
  target_link_libraries(brivel_fuzz_base PUBLIC nlohmann_json::nlohmann_json PkgConfig::SQLITE3 Threads::Threads)
  foreach(name bridge_args statement scenario)
    add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}.cpp)
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE brivel_fuzz_base)
  endforeach()
endif()
