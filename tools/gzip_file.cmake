# cmake -DINPUT=file -DOUTPUT=file.gz -P gzip_file.cmake: the file compressed
# as Debian wants its manual pages and changelog (best compression, no name
# or time stamp in the header, so two builds give the same bytes).
execute_process(COMMAND gzip -9 -n -c ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE failed)
if(failed)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip ${INPUT}: ${failed}")
endif()
