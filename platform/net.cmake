# The client socket, the wait timer and the address parser.
target_sources(varnok_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Address.h ${CMAKE_CURRENT_LIST_DIR}/Address.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ClientSocket.h ${CMAKE_CURRENT_LIST_DIR}/ClientSocket.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ClientSocket${VARNOK_NATIVE}.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WaitTimer.h ${CMAKE_CURRENT_LIST_DIR}/WaitTimer.cpp)
