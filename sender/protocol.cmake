# The block-transfer protocol, the main sequence and the sender executable.
# The protocol library names the console and driver only through their
# headers, so its unit tests can put a scripted line behind it.
add_library(sender_protocol STATIC ${CMAKE_CURRENT_LIST_DIR}/protocol.cpp)
target_include_directories(sender_protocol PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(sender_protocol PUBLIC sender_platform sender_progress)
kit_warnings(sender_protocol)

add_library(sender_program STATIC ${CMAKE_CURRENT_LIST_DIR}/sender_main.cpp)
target_link_libraries(sender_program PUBLIC sender_protocol sender_core)
# "sender --version" tells the project version.
target_compile_definitions(sender_program PRIVATE KIT_VERSION="${PROJECT_VERSION}")
kit_warnings(sender_program)

add_executable(sender ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(sender PRIVATE sender_program)
kit_warnings(sender)
