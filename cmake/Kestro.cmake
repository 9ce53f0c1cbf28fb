find_package(Threads REQUIRED)

# Sources of a folder: every .cpp that is not a test, benchmark or fuzz target.
function(kestro_sources out)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_(test|bench|fuzz)\\.cpp$")
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# A deliverable shared library: laid out in dist/lib/ without the lib prefix, bound by file
# name; it finds the others beside it, and the system's libraries from the system.
function(kestro_add_library name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".so" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${KESTRO_LIB}
    BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  target_link_options(${name} PRIVATE -Wl,-soname,${name}.so -Wl,--no-undefined)
endfunction()

# A deliverable program: a starter in dist/ with no run path and none of our libraries, which
# checks the installation folder, lib/ and every library there before it loads anything of
# ours (platform/starter.cpp), then runs the program's body, lib/lib<name>.so, by its absolute
# path. Anything another user could place where the loader looks is refused before it runs.
# The body is the target <name>_body: link the program's code to it. `refused`: the exit code
# of a refusal.
function(kestro_add_program name refused)
  string(TOLOWER ${name} body)
  add_library(${name}_body SHARED ${ARGN})
  set_target_properties(${name}_body PROPERTIES OUTPUT_NAME ${body}
    LIBRARY_OUTPUT_DIRECTORY ${KESTRO_LIB} BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  target_link_options(${name}_body PRIVATE -Wl,--no-undefined)
  add_executable(${name} ${CMAKE_SOURCE_DIR}/platform/starter.cpp ${CMAKE_SOURCE_DIR}/platform/trust.cpp)
  target_include_directories(${name} PRIVATE ${ACL_INCLUDE})
  target_link_libraries(${name} PRIVATE ${ACL_LIB} ${CMAKE_DL_LIBS})
  target_compile_definitions(${name} PRIVATE KESTRO_BODY="lib${body}.so" KESTRO_REFUSED=${refused})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KESTRO_DIST} SKIP_BUILD_RPATH ON)
  add_dependencies(${name} ${name}_body)
endfunction()

# Tests of a folder (*_test.cpp) in one executable, one process per test;
# benchmarks (*_bench.cpp) are built but not run by CI.
function(kestro_folder_tests name)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${ARGN} kestro_test_main)
    target_compile_definitions(${name}_tests PRIVATE
      KESTRO_DIST_DIR="${KESTRO_DIST}" KESTRO_LIB_DIR="${KESTRO_LIB}"
      KESTRO_TESTDATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
    set_target_properties(${name}_tests PROPERTIES BUILD_RPATH "${KESTRO_LIB}")
    # A bound for a hung test; the sanitizers make the end-to-end tables' decode runs several
    # times slower.
    if(KESTRO_SANITIZE)
      set(limite 360)
    else()
      set(limite 120)
    endif()
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${limite})
  endif()
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp)
  if(benches AND benchmark_FOUND)
    add_executable(${name}_bench ${benches})
    target_link_libraries(${name}_bench PRIVATE ${ARGN} kestro_testkit benchmark::benchmark_main)
    target_compile_definitions(${name}_bench PRIVATE KESTRO_DIST_DIR="${KESTRO_DIST}" KESTRO_LIB_DIR="${KESTRO_LIB}")
  endif()
endfunction()
