# The settings load and save: no widgets, so they live in the core library.
target_sources(varnok_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Settings.h ${CMAKE_CURRENT_LIST_DIR}/Settings.cpp)
