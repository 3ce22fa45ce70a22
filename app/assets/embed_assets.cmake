# Writes a C++ source that holds every file under DIST (or the placeholder
# page when DIST has no index.html) through the assembler's .incbin, which
# keeps megabytes of fonts and scripts out of the compiler. Each file's MD5 is
# written into the source, so a changed file recompiles the table.
if(EXISTS "${DIST}/index.html")
  file(GLOB_RECURSE files RELATIVE "${DIST}" "${DIST}/*")
  list(SORT files)
  set(root "${DIST}")
else()
  get_filename_component(root "${PLACEHOLDER}" DIRECTORY)
  set(files "placeholder.html")
  set(placeholder_only TRUE)
endif()

set(asm "")
set(entries "")
set(decls "")
set(i 0)
foreach(rel IN LISTS files)
  set(abs "${root}/${rel}")
  file(MD5 "${abs}" sum)
  if(placeholder_only)
    set(url "/index.html")
  else()
    set(url "/${rel}")
  endif()
  string(REPLACE "\\" "\\\\" abs_esc "${abs}")
  string(REPLACE "\"" "\\\"" abs_esc "${abs_esc}")
  string(REPLACE "\\" "\\\\" abs_esc2 "${abs_esc}")
  string(REPLACE "\"" "\\\"" abs_esc2 "${abs_esc2}")
  string(REPLACE "\\" "\\\\" url_esc "${url}")
  string(REPLACE "\"" "\\\"" url_esc "${url_esc}")
  set(sym "merivane_asset_${i}")
  string(APPEND asm
    "    \".balign 16\\n\"\n"
    "    \".globl ${sym}\\n.hidden ${sym}\\n${sym}:\\n\"\n"
    "    \".incbin \\\"${abs_esc2}\\\"\\n\"  // md5 ${sum}\n"
    "    \".globl ${sym}_end\\n.hidden ${sym}_end\\n${sym}_end:\\n\"\n")
  string(APPEND decls "extern \"C\" const unsigned char ${sym}[];\nextern \"C\" const unsigned char ${sym}_end[];\n")
  string(APPEND entries "    {\"${url_esc}\", ${sym}, ${sym}_end},\n")
  math(EXPR i "${i} + 1")
endforeach()

if(placeholder_only)
  set(placeholder_value true)
else()
  set(placeholder_value false)
endif()
set(content "// Generated at build time from the built front end; do not edit.
#include <cstddef>

#include \"app/assets/assets.h\"

__asm__(
    \".pushsection .rodata.merivane_assets,\\\"a\\\",@progbits\\n\"
${asm}    \".byte 0\\n\"
    \".popsection\\n\");

${decls}
namespace app::assets {

const RawAsset kRawAssets[] = {
${entries}};
const std::size_t kRawAssetCount = ${i};
const bool kAssetsArePlaceholder = ${placeholder_value};

}  // namespace app::assets
")
file(WRITE "${OUT}.new" "${content}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.new" "${OUT}")
file(REMOVE "${OUT}.new")
