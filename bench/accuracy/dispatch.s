; A command loop in assembly: a jump table through JMP (indirect), an RTS
; dispatch table, a split table, an inline-text routine, a routine that takes
; a text address in A/X, text with bit 7 set on its last letter, and data
; behind an always-taken branch.
        .setcpu "6502"

CHROUT  = $FFD2
ptr     = $FB

        .segment "EXEHDR"
        .word   basic_end, 10
        .byte   $9E, "2061", 0
basic_end:
        .word   0

        .segment "CODE"
start:  ldx     #0
loop:   stx     index
        jsr     dispatch_jmp
        ldx     index
        jsr     dispatch_rts
        ldx     index
        jsr     dispatch_split
        ldx     index
        inx
        cpx     #3
        bne     loop
        jsr     print_inline
        .byte   "INLINE TEXT", 13, 0
        jsr     print_inline
        .byte   "SECOND LINE", 13, 0
        lda     #<message
        ldx     #>message
        jsr     print_ax
        lda     #<marked
        ldy     #>marked
        jsr     print_marked
        clc
        bcc     done
        nop
done:   rts

dispatch_jmp:
        txa
        asl     a
        tay
        lda     jump_table,y
        sta     vector
        lda     jump_table+1,y
        sta     vector+1
        jmp     (vector)

dispatch_rts:
        lda     rts_high,x
        pha
        lda     rts_low,x
        pha
        rts

dispatch_split:
        lda     split_low,x
        sta     vector
        lda     split_high,x
        sta     vector+1
        jmp     (vector)

cmd_a:  lda     #'A'
        jmp     CHROUT
cmd_b:  lda     #'B'
        jmp     CHROUT
cmd_c:  lda     #'C'
        jsr     CHROUT
        lda     #13
        jmp     CHROUT
cmd_d:  ldy     #'D'
        bne     put_y
cmd_e:  ldy     #'E'
        bne     put_y
cmd_f:  ldy     #'F'
put_y:  tya
        jmp     CHROUT
cmd_g:  lda     #'G'
        jmp     CHROUT
cmd_h:  lda     #'H'
        jmp     CHROUT
cmd_i:  lda     #'I'
        jsr     CHROUT
        lda     #13
        jmp     CHROUT

; Prints the zero-terminated text behind the JSR and returns behind it.
print_inline:
        pla
        sta     ptr
        pla
        sta     ptr+1
        ldy     #0
@next:  inc     ptr
        bne     @read
        inc     ptr+1
@read:  lda     (ptr),y
        beq     @done
        jsr     CHROUT
        jmp     @next
@done:  lda     ptr+1
        pha
        lda     ptr
        pha
        rts

; Prints the zero-terminated text at A (low) and X (high).
print_ax:
        sta     ptr
        stx     ptr+1
        ldy     #0
@loop:  lda     (ptr),y
        beq     @done
        jsr     CHROUT
        iny
        bne     @loop
@done:  rts

; Prints the text at A/Y whose last letter has bit 7 set.
print_marked:
        sta     ptr
        sty     ptr+1
        ldy     #0
@loop:  lda     (ptr),y
        php
        and     #$7F
        jsr     CHROUT
        iny
        plp
        bpl     @loop
        rts

        .segment "RODATA"
jump_table:
        .word   cmd_a, cmd_b, cmd_c
rts_low:
        .byte   <(cmd_d-1), <(cmd_e-1), <(cmd_f-1)
rts_high:
        .byte   >(cmd_d-1), >(cmd_e-1), >(cmd_f-1)
split_low:
        .byte   <cmd_g, <cmd_h, <cmd_i
split_high:
        .byte   >cmd_g, >cmd_h, >cmd_i
message:
        .byte   "HELLO FROM A AND X", 13, 0
marked:
        .byte   "LAST LETTER MARKE", 'D' | $80
squares:
        .byte   0, 1, 4, 9, 16, 25, 36, 49, 64, 81, 100, 121, 144, 169, 196, 225

        .segment "BSS"
index:  .res    1
vector: .res    2
