# Included by the top-level CMakeLists.txt when VARTEK_FUZZ is on, before the
# subsystems: every target of this build is compiled for libFuzzer coverage
# and checked by AddressSanitizer and UBSan, so a finding deep inside a
# library is caught where it happens. Only clang has libFuzzer.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT CMAKE_C_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VARTEK_FUZZ needs clang: cmake -DCMAKE_C_COMPILER=clang "
                      "-DCMAKE_CXX_COMPILER=clang++ -DVARTEK_FUZZ=ON (scripts/fuzz does it)")
endif()
# vptr is left out: the COM layer's interfaces are also called on objects
# written in C, and its shared libraries hide their type information.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr
                    -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
