# The vector kernels of codecs/, one folder each, and the instruction-set flags that only that
# folder's files are built with. The codec library, the kernel fuzz targets and the host fuzz
# targets all take the flags from here.
set(QVZ_X86_KERNELS ssse3 avx2 avx512)
set(QVZ_KERNEL_FLAGS_ssse3 -mssse3)
set(QVZ_KERNEL_FLAGS_avx2 -mavx2)
set(QVZ_KERNEL_FLAGS_avx512 -mavx512f -mavx512bw -mavx512vl -mavx512vbmi)
set(QVZ_ARM64_KERNELS neon)
set(QVZ_KERNEL_FLAGS_neon)  # AdvSIMD needs no flag on aarch64

# Adds the files of each x86-64 kernel folder under `codecs` to `target`, with their flags.
function(qvz_add_x86_kernels target codecs)
  foreach(isa IN LISTS QVZ_X86_KERNELS)
    file(GLOB sources CONFIGURE_DEPENDS ${codecs}/${isa}/*.cpp)
    target_sources(${target} PRIVATE ${sources})
    set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS "${QVZ_KERNEL_FLAGS_${isa}}")
  endforeach()
endfunction()
