# The log file's exclusive hold and crash-safe replacement: one header, one source per system.
target_sources(varnok_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/LogFileAccess.h
    ${CMAKE_CURRENT_LIST_DIR}/LogFileAccess${VARNOK_NATIVE}.cpp)
