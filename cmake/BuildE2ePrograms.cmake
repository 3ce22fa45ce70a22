# Builds merivane-web and merivane-cmd without sanitizers into BINARY_DIR,
# from SOURCE_DIR, for the browser tests (run by the CTest test
# e2e_programs; see frontend/CMakeLists.txt). LAUNCHER: the compiler launcher
# of the calling build, if any. Warnings are the sanitized build's to refuse.
# Unoptimized (a browser file spends little of its time in them: a command
# takes milliseconds either way, and -O0 compiles fastest) and without debug
# information, which costs up to a quarter more compiling for programs that
# only the browser tests run; assertions stay on.
set(args -S ${SOURCE_DIR} -B ${BINARY_DIR} -G Ninja -DCMAKE_BUILD_TYPE=Debug
         -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_C_FLAGS_DEBUG=-O0
         -DMERIVANE_SANITIZE=OFF -DMERIVANE_BUILD_TESTS=OFF -DMERIVANE_BUILD_BENCH=OFF)
if(LAUNCHER)
  list(APPEND args -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} ${args} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target merivane-web merivane-cmd
                COMMAND_ERROR_IS_FATAL ANY)
