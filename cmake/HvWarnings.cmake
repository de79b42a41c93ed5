# hv_warnings(target): the project's warning set, errors when HV_WERROR is on.
function(hv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(MINGW)
    # GCC 12 warns of overlapping copies inside libstdc++ for "text" + std::string once it
    # inlines them (an optimiser false positive); the Windows build is optimised.
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(HV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
