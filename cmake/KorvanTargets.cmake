# Each folder's headers are reachable as "<folder>/Header.h" only by targets that link
# the folder's library: the include path is a per-folder link in the build tree, so a
# dependency that points the wrong way fails to compile instead of creeping in.

# korvan_add_library(<folder> SOURCES <files...> [DEPS <targets...>])
function(korvan_add_library folder)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    set(target korvan_${folder})
    add_library(${target} STATIC ${ARG_SOURCES})
    set(link_root "${CMAKE_BINARY_DIR}/include/${folder}")
    file(MAKE_DIRECTORY "${link_root}")
    if(NOT EXISTS "${link_root}/${folder}")
        file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}" "${link_root}/${folder}" SYMBOLIC)
    endif()
    target_include_directories(${target} PUBLIC "${link_root}")
    if(ARG_DEPS)
        target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    endif()
endfunction()

# korvan_add_test(<name> SOURCES <files...> DEPS <targets...>)
# One executable per test folder. CTest runs it in a few shards rather than one
# process per test case: a sanitized process takes longer to start than most cases
# take to run, and the shards still spread over the cores.
set(KORVAN_TEST_SHARDS 4 CACHE STRING "CTest shards per test executable")
function(korvan_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    # Test code is large tables of assertions: optimising it triples its compile
    # time under the sanitizers and buys nothing, since the libraries it drives keep
    # their own optimisation level.
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
        target_compile_options(${name} PRIVATE -O0)
    endif()
    # The null and alignment checks on every access of unoptimised test code cost a
    # fifth of its compile time; a null access there still ends in the address
    # sanitizer's report, and the libraries under test keep both checks.
    if(KORVAN_SANITIZE)
        target_compile_options(${name} PRIVATE -fno-sanitize=null,alignment)
    endif()
    math(EXPR last "${KORVAN_TEST_SHARDS} - 1")
    foreach(shard RANGE ${last})
        add_test(NAME ${name}/${shard} COMMAND ${name})
        set_tests_properties(${name}/${shard} PROPERTIES ENVIRONMENT
            "KORVAN_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR};GTEST_TOTAL_SHARDS=${KORVAN_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
endfunction()
