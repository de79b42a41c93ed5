# Writes the card schema that "hv-card schema" prints to OUT, touching OUT only when its
# content changes (it lives in the source tree and is committed with it).
# cmake -DHV_CARD=... [-DHV_RUNNER=emulator] -DOUT=... -P write_schema.cmake
# (A cross build runs its hv-card through the emulator.)
execute_process(COMMAND ${HV_RUNNER} "${HV_CARD}" schema OUTPUT_FILE "${OUT}.new" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUT}.new")
  message(FATAL_ERROR "hv-card schema failed (exit ${result})")
endif()
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
