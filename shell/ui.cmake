target_sources(varnok_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AutoSwitch.h ${CMAKE_CURRENT_LIST_DIR}/AutoSwitch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Outcome.h ${CMAKE_CURRENT_LIST_DIR}/Outcome.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Outcome${VARNOK_NATIVE}.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Unit1.h ${CMAKE_CURRENT_LIST_DIR}/Unit1.cpp)

add_executable(varnok ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${PROJECT_SOURCE_DIR}/data/varnok.qrc)
target_link_libraries(varnok PRIVATE varnok_ui)
set_target_properties(varnok PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# A window program on Windows: no console window of its own opens beside the main window.
set_target_properties(varnok PROPERTIES WIN32_EXECUTABLE ON)
