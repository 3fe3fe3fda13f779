# varnok_add_test(NAME SOURCES ... [LIBS ...] [NETNS] [LABELS ...])
# NETNS runs the test inside a private network namespace with its own loopback, so it may
# listen on port 23 and can dial nothing outside this machine.
add_library(varnok_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/TestMain.cpp)
target_link_libraries(varnok_test_main PUBLIC GTest::gtest Qt6::Widgets Qt6::Test varnok_core)
target_include_directories(varnok_test_main PUBLIC ${CMAKE_SOURCE_DIR}/tests)

function(varnok_add_test name)
    cmake_parse_arguments(T "NETNS" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE varnok_test_main ${T_LIBS})
    if(T_NETNS)
        add_test(NAME ${name}
                 COMMAND ${CMAKE_SOURCE_DIR}/scripts/in-netns $<TARGET_FILE:${name}>)
        set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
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
