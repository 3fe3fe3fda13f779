target_sources(varnok_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AutoSwitch.h ${CMAKE_CURRENT_LIST_DIR}/AutoSwitch.cpp)
