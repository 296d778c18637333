# tt_embed(TARGET SYMBOL FILE): compiles FILE's bytes into TARGET as
#   extern const unsigned char SYMBOL[]; extern const std::size_t SYMBOL_size;
# through the assembler's .incbin, so a large font costs no generated source.
function(tt_embed target symbol file)
  get_filename_component(abs "${file}" ABSOLUTE)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S")
  file(WRITE "${out}.in"
    ".section .rodata\n"
    ".global ${symbol}\n.global ${symbol}_size\n"
    ".balign 16\n${symbol}:\n.incbin \"${abs}\"\n"
    "${symbol}_end:\n.byte 0\n"
    ".balign 8\n${symbol}_size:\n.quad ${symbol}_end - ${symbol}\n"
    ".section .note.GNU-stack,\"\",@progbits\n")
  configure_file("${out}.in" "${out}" COPYONLY)
  set_source_files_properties("${out}" PROPERTIES OBJECT_DEPENDS "${abs}")
  target_sources(${target} PRIVATE "${out}")
endfunction()
