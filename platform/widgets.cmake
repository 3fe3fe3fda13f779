target_sources(varnok_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/NumberField.h ${CMAKE_CURRENT_LIST_DIR}/NumberField.cpp)
