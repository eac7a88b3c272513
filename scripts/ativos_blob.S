/* The compressed asset bytes, linked in as one read-only block; gerar_ativos writes the table of offsets. */
    .section .rodata.qel_ativos,"a",@progbits
    .balign 16
    .global qel_ativos_blob
qel_ativos_blob:
    .incbin QEL_ATIVOS_BIN
    .global qel_ativos_blob_fim
qel_ativos_blob_fim:
    .byte 0
    .section .note.GNU-stack,"",@progbits
