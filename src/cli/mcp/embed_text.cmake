# Writes a text file into a C++ source as one constant: cmake -DIN=FILE -DOUT=SOURCE
# -DNAME=kName -P embed_text.cmake. The delimiter below must not occur in the text.
file(READ "${IN}" content)
string(FIND "${content}" ")hvtext\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the delimiter )hvtext\"")
endif()
file(WRITE "${OUT}" "// Written by embed_text.cmake from ${IN}; do not edit.\nnamespace mcp {\nextern const char* const ${NAME};\nconst char* const ${NAME} = R\"hvtext(${content})hvtext\";\n} // namespace mcp\n")
