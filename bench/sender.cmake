# sender's throughput to the simulated remote: 256 KiB at 115200 bit/s and
# 32 KiB at 9600 bit/s, with the default pause and with --pause=0, and the
# processor time it takes (cpu_of, by getrusage), also while a remote stays
# silent, and the cost of one timed sleep on the host (wake_cost); once
# alone, once on two cores beside two busy loops; run by hand with
# `cmake --build <dir> --target bench_sender`, never by ctest.
add_executable(cpu_of ${CMAKE_CURRENT_LIST_DIR}/cpu_of.cpp)
kit_warnings(cpu_of)
add_executable(wake_cost ${CMAKE_CURRENT_LIST_DIR}/wake_cost.cpp)
kit_warnings(wake_cost)
add_custom_target(bench_sender
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/sender_bench.sh $<TARGET_FILE:sender> $<TARGET_FILE:sim_remote> $<TARGET_FILE:cpu_of> alone $<TARGET_FILE:wake_cost>
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/sender_bench.sh $<TARGET_FILE:sender> $<TARGET_FILE:sim_remote> $<TARGET_FILE:cpu_of> beside $<TARGET_FILE:wake_cost>
  DEPENDS sender sim_remote cpu_of wake_cost USES_TERMINAL)

# sender to lrzsz's rb: the time a file costs, beside lrzsz's sb to rb, and
# fifty batches in a row;
# run by hand with `cmake --build <dir> --target bench_rb`, never by ctest.
add_custom_target(bench_rb
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/rb_bench.sh $<TARGET_FILE:sender>
  DEPENDS sender USES_TERMINAL)
