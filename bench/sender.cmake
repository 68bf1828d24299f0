# sender's throughput to the simulated remote: 256 KiB at 115200 bit/s and
# 32 KiB at 9600 bit/s; run by hand with `cmake --build <dir> --target bench_sender`,
# never by ctest.
add_custom_target(bench_sender
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/sender_bench.sh $<TARGET_FILE:sender> $<TARGET_FILE:sim_remote>
  DEPENDS sender sim_remote USES_TERMINAL)

# sender to lrzsz's rb: the time a file costs, and fifty batches in a row;
# run by hand with `cmake --build <dir> --target bench_rb`, never by ctest.
add_custom_target(bench_rb
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/rb_bench.sh $<TARGET_FILE:sender>
  DEPENDS sender USES_TERMINAL)
