# The log file's exclusive hold and crash-safe replacement: one header, one source per system.
target_sources(varnok_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LogFileAccess.h)
if(WIN32)
    target_sources(varnok_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LogFileAccessWindows.cpp)
else()
    target_sources(varnok_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LogFileAccessPosix.cpp)
endif()
