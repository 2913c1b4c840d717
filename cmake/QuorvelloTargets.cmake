# Shared settings for the project's own targets.

# Warnings are errors for our code; third-party headers come in as SYSTEM includes.
# g++ 12's flow-analysis warnings (maybe-uninitialized, null-dereference, restrict, array and
# string bounds) depend on the optimiser and misfire on std::optional and std::string in -O2
# builds; they stay visible but do not fail the build.
function(quorvello_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Werror -Wshadow -Wnon-virtual-dtor
      -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
      -Wno-error=maybe-uninitialized -Wno-error=null-dereference -Wno-error=restrict
      -Wno-error=array-bounds -Wno-error=stringop-overflow -Wno-error=stringop-overread>)
  if(QUORVELLO_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

# quorvello_library(name SOURCES ... [LIBS ...]): one static library per component.
# Sources include each other from the repository root ("engine/markdown/parser.h").
function(quorvello_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  quorvello_warnings(${name})
  # Everything below the host may also be linked into a part the program loads on first use
  # (cli/parts), so it is built as position-independent code.
  if(NOT CMAKE_CURRENT_SOURCE_DIR MATCHES "^${PROJECT_SOURCE_DIR}/host(/|$)")
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
endfunction()

# quorvello_test(name SOURCES ... [LIBS ...]): a GoogleTest binary registered with CTest.
function(quorvello_test name)
  if(NOT QUORVELLO_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE QUORVELLO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  quorvello_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QUORVELLO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
