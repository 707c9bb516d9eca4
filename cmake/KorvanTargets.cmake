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
# One executable per test folder; each test case becomes its own CTest test.
function(korvan_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "KORVAN_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()
