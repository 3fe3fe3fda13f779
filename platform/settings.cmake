# The profile file and the per-user seal the settings are kept with.
target_sources(varnok_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ProfileFile.h ${CMAKE_CURRENT_LIST_DIR}/ProfileFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProfileFile${VARNOK_NATIVE}.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SecretBox.h ${CMAKE_CURRENT_LIST_DIR}/SecretBox${VARNOK_NATIVE}.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UserFolder.h ${CMAKE_CURRENT_LIST_DIR}/UserFolder${VARNOK_NATIVE}.cpp)
