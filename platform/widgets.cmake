target_sources(varnok_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/NumberField.h ${CMAKE_CURRENT_LIST_DIR}/NumberField.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Desktop.h ${CMAKE_CURRENT_LIST_DIR}/Desktop${VARNOK_NATIVE}.cpp)
