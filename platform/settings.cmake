# The profile file and the per-user seal the settings are kept with.
target_sources(varnok_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ProfileFile.h ${CMAKE_CURRENT_LIST_DIR}/ProfileFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SecretBox.h ${CMAKE_CURRENT_LIST_DIR}/SecretBox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UserFolder.h ${CMAKE_CURRENT_LIST_DIR}/UserFolder.cpp)
