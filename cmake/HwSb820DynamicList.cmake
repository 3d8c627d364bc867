# cmake -P script run just before a library is linked (HwSb820SharedLoading.cmake):
# writes to OUTPUT the dynamic list of every variable that the object files
# named in OBJECTS define with external linkage (nm types B, C, D, G, R, S,
# V, u), leaving out vtables, VTTs, construction vtables and typeinfo
# (_ZTV, _ZTT, _ZTC, _ZTI, _ZTS). Those listed stay interposable; everything
# else the library defines binds to itself when it is linked.
file(STRINGS ${OBJECTS} objects)
execute_process(COMMAND ${NM} --defined-only --extern-only --portability --print-file-name ${objects}
    RESULT_VARIABLE result OUTPUT_VARIABLE symbols ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed (${result}): ${errors}")
endif()
# Lines read "file.o: name type value size".
string(REGEX MATCHALL "[^\n]*: [^ \n]+ [BCDGRSVu][^\n]*" variables "${symbols}")
list(TRANSFORM variables REPLACE "^[^\n]*: ([^ \n]+) .*$" "\\1")
list(FILTER variables EXCLUDE REGEX "^_ZT[VTCIS]")
list(REMOVE_DUPLICATES variables)
list(SORT variables)
list(JOIN variables ";\n  " body)
file(WRITE ${OUTPUT}.new "{\n  ${body};\n};\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
