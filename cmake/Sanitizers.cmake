# Sanitizer builds (make test-asan, make test-tsan). The flags go on every
# target, so the app and the fake clients the X11 tests start are checked too.
set(TT_SANITIZE "" CACHE STRING "Instrument the build: empty, address (ASan + UBSan) or thread (TSan)")
set_property(CACHE TT_SANITIZE PROPERTY STRINGS "" address thread)
set(TT_TEST_TIME_SCALE 1)

if(TT_SANITIZE STREQUAL "address")
  set(TT_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  set(TT_TEST_TIME_SCALE 3)
elseif(TT_SANITIZE STREQUAL "thread")
  # -Wno-tsan: Asio's fenced blocks use atomic_thread_fence, which TSan does
  # not model; g++ warns in every file that includes them.
  set(TT_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  set(TT_TEST_TIME_SCALE 6)
elseif(NOT TT_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TT_SANITIZE must be empty, address or thread, not '${TT_SANITIZE}'")
endif()

if(TT_SANITIZER_FLAGS)
  # -O1 -g1 after the build type's flags: a quarter less compile time than
  # -O2 -g, and the reports still name files and lines.
  add_compile_options(${TT_SANITIZER_FLAGS} -O1 -g1)
  # The instrumentation confuses g++'s flow analysis: it reports values in
  # libstdc++'s own headers (std::regex, std::function) as maybe uninitialized.
  add_compile_options(-Wno-maybe-uninitialized)
  add_link_options(${TT_SANITIZER_FLAGS})
  # Instrumented code runs several times slower: the tests' bounded waits
  # (tests/support/wait.hpp) stretch by this factor.
  add_compile_definitions(TT_TEST_TIME_SCALE=${TT_TEST_TIME_SCALE})
endif()

# Fuzzing builds (make fuzz, clang only): the code under test carries the
# fuzzer's coverage hooks, ASan and UBSan; fuzz/ links the fuzzer itself.
option(TT_FUZZ "Build the fuzz targets for libFuzzer" OFF)
if(TT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TT_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # clang 16 has what g++ 12's <expected> and Asio's coroutines need, but its
  # feature macros do not say so (clang 14 lacks it): they are set by hand.
  add_compile_options(-Wno-builtin-macro-redefined -D__cpp_concepts=202002L)
  add_compile_definitions(ASIO_HAS_CO_AWAIT=1 ASIO_HAS_STD_COROUTINE=1)
endif()
