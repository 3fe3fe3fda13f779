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
if(WIN32)
    return() # scripts/build-windows packs the Windows folder
endif()
install(TARGETS varnok RUNTIME DESTINATION .)

# A portable install: one folder the user owns, holding the program (its settings file is
# written beside it), a desktop entry, the icon, the docs and the scheduling examples.
install(FILES ${PROJECT_SOURCE_DIR}/data/varnok.svg DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION docs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION docs FILES_MATCHING PATTERN "*.png")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/contrib/ DESTINATION contrib)
install(CODE "
    set(VARNOK_DIR \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/data/varnok.desktop.in\"
                   \"\${CMAKE_INSTALL_PREFIX}/varnok.desktop\" @ONLY)
    message(STATUS \"Installing: \${CMAKE_INSTALL_PREFIX}/varnok.desktop\")
")
