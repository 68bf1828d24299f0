# The simulated remote machine that tests, the demo and the benchmark send to.
add_executable(sim_remote sim_remote.cpp remote_receiver.cpp remote_line.cpp hostile_line.cpp)
kit_warnings(sim_remote)
target_include_directories(sim_remote PRIVATE ${PROJECT_SOURCE_DIR})
