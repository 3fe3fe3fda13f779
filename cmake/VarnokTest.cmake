# varnok_add_test(NAME SOURCES ... [LIBS ...] [NETNS | DEV_NULL_HELD] [LABELS ...])
# NETNS runs the test inside a private network namespace with its own loopback, so it may
# listen on port 23 and can dial nothing outside this machine. DEV_NULL_HELD runs it, as root,
# where /dev/null is mounted on itself in a private mount namespace (scripts/with-dev-null-held).
add_library(varnok_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/TestMain.cpp)
target_link_libraries(varnok_test_main PUBLIC GTest::gtest Qt6::Widgets Qt6::Test varnok_core)
target_include_directories(varnok_test_main PUBLIC ${CMAKE_SOURCE_DIR}/tests)

function(varnok_add_test name)
    cmake_parse_arguments(T "NETNS;DEV_NULL_HELD" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE varnok_test_main ${T_LIBS})
    if(T_NETNS)
        add_test(NAME ${name}
                 COMMAND ${CMAKE_SOURCE_DIR}/scripts/in-netns $<TARGET_FILE:${name}>)
        set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
    elseif(T_DEV_NULL_HELD AND NOT WIN32)
        add_test(NAME ${name}
                 COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/with-dev-null-held $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "VARNOK_BUILD_DIR=${CMAKE_BINARY_DIR};VARNOK_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        TIMEOUT 300)
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()

# varnok_add_loop_fs_tests(NAME FS...): runs the test NAME again with its temporary folders on
# each file system FS (xfs, btrfs), made as a loop-mounted image for the run; skipped, with the
# reason, where that is not possible (not root, no mkfs, no loop device).
function(varnok_add_loop_fs_tests name)
    foreach(fs ${ARGN})
        add_test(NAME ${name}_on_${fs}
                 COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/on-loop-fs ${fs}
                         ${CMAKE_BINARY_DIR}/loop-fs $<TARGET_FILE:${name}>)
        set_tests_properties(${name}_on_${fs} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300
            ENVIRONMENT "VARNOK_BUILD_DIR=${CMAKE_BINARY_DIR};VARNOK_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
            LABELS "loop-fs;${fs}")
    endforeach()
endfunction()
