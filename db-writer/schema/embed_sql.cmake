# Turns every .sql file of a folder into a C++ string constant, so the schema
# is kept and reviewed as SQL but compiled into the program.
# Inputs: SQL_DIR (folder of the .sql files), OUT (the .cc file to write),
# HEADER (the header declaring the constants), NAMESPACE (theirs).
file(GLOB sql_files ${SQL_DIR}/*.sql)
list(SORT sql_files)
set(body "// Generated from the .sql files of ${SQL_DIR}; do not edit.\n")
string(APPEND body "#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\n")
foreach(f ${sql_files})
  get_filename_component(name ${f} NAME_WE)
  file(READ ${f} text)
  string(APPEND body "extern const std::string_view ${name};\n")
  string(APPEND body "const std::string_view ${name} = R\"merivane_sql(${text})merivane_sql\";\n")
endforeach()
string(APPEND body "}  // namespace ${NAMESPACE}\n")
# Only touch the output when it changes, so an unchanged schema rebuilds nothing.
if(EXISTS ${OUT})
  file(READ ${OUT} old)
  if(old STREQUAL body)
    return()
  endif()
endif()
file(WRITE ${OUT} "${body}")
