# The progress line on standard error, drawn by the console and the protocol.
add_library(sender_progress STATIC ${CMAKE_CURRENT_LIST_DIR}/progress.cpp)
target_include_directories(sender_progress PUBLIC ${PROJECT_SOURCE_DIR})
kit_warnings(sender_progress)

# Console, keyboard and timing, the file list and the command line: the
# library the protocol and the main sequence are built on.
add_library(sender_core STATIC ${CMAKE_CURRENT_LIST_DIR}/console.cpp ${CMAKE_CURRENT_LIST_DIR}/file_list.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp)
target_include_directories(sender_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(sender_core PUBLIC sender_comm sender_platform sender_progress)
kit_warnings(sender_core)
