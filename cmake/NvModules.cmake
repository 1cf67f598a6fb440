# nv_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>] [TIMEOUT <s>])
# One GoogleTest executable; every test case becomes its own CTest test so ctest -j runs them in parallel.
include(GoogleTest)
function(nv_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NV_FUZZ)
    return() # the fuzz build holds fuzzers only
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} nv_testsupport GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  gtest_discover_tests(${T_NAME}
    TEST_PREFIX "${T_NAME}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# nv_library(<name> <STATIC|SHARED> SOURCES <files...> [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(nv_library name kind)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} ${kind} ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
endfunction()

add_custom_target(fuzzers)

# nv_fuzzer(NAME <name> SOURCES <files...> [LIBS <targets...>] [CORPUS <dir>])
# Built only with NV_FUZZ (clang). CTest runs each one briefly; longer runs are by hand.
function(nv_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT NV_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  add_dependencies(fuzzers ${F_NAME})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_include_directories(${F_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  # New inputs go to a corpus folder in the build; the committed seeds are only read.
  set(work_corpus ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}.corpus)
  file(MAKE_DIRECTORY ${work_corpus})
  add_test(NAME fuzz.${F_NAME}
    COMMAND ${F_NAME} -max_total_time=20 -timeout=5 -rss_limit_mb=2048 ${work_corpus} ${F_CORPUS})
  set_tests_properties(fuzz.${F_NAME} PROPERTIES TIMEOUT 120 LABELS fuzz)
endfunction()

# nv_bench(NAME <name> SOURCES <files...> [LIBS <targets...>]): a Google Benchmark executable,
# built only in the benchmark build (NV_BENCH).
function(nv_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT NV_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_include_directories(${B_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()

# The targets of a list that exist in this build (folders left out by NV_ONLY have none).
function(nv_existing_targets out)
  set(found)
  foreach(t ${ARGN})
    if(TARGET ${t})
      list(APPEND found ${t})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# nv_program(<exe> LIBRARY <lib> LIBS <targets...>): every .cpp of the folder but main.cpp makes the
# library, so that tests link the program's own code; main.cpp alone makes the executable.
function(nv_program exe)
  cmake_parse_arguments(P "" "LIBRARY" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  nv_existing_targets(libs ${P_LIBS})
  nv_library(${P_LIBRARY} STATIC SOURCES ${sources} PUBLIC_LIBS ${libs})
  add_executable(${exe} main.cpp)
  target_link_libraries(${exe} PRIVATE ${P_LIBRARY})
endfunction()
