; Every opcode that kavo decodes for the NMOS 6502 with its undocumented opcodes, once each in opcode order,
; as one stretch of code that traces from its first byte to the rts at its end.
; Branches go to the next line; jumps and returns skip nothing, the next line
; is their target. Opcodes that ca65 makes differently are given as bytes.
; Build: ca65 -o program.o program.s && ld65 -t none -o program.bin program.o
        .setcpu "6502X"
        .org $c000
        brk                       ; 00
        ora ($41,x)               ; 01
        slo ($43,x)               ; 03
        nop $14                   ; 04
        ora $15                   ; 05
        asl $16                   ; 06
        slo $17                   ; 07
        php                       ; 08
        ora #$42                  ; 09
        asl a                     ; 0a
        anc #$50                  ; 0b
        nop $200c                 ; 0c
        ora $200d                 ; 0d
        asl $200e                 ; 0e
        slo $200f                 ; 0f
        bpl n10                   ; 10
n10:
        ora ($51),y               ; 11
        slo ($53),y               ; 13
        nop $24,x                 ; 14
        ora $25,x                 ; 15
        asl $26,x                 ; 16
        slo $27,x                 ; 17
        clc                       ; 18
        ora $2219,y               ; 19
        .byte $1a                 ; 1a nop implied, an alternative opcode
        slo $221b,y               ; 1b
        nop $211c,x               ; 1c
        ora $211d,x               ; 1d
        asl $211e,x               ; 1e
        slo $211f,x               ; 1f
        jsr n20                   ; 20
n20:
        and ($41,x)               ; 21
        rla ($43,x)               ; 23
        bit $14                   ; 24
        and $15                   ; 25
        rol $16                   ; 26
        rla $17                   ; 27
        plp                       ; 28
        and #$22                  ; 29
        rol a                     ; 2a
        .byte $2b, $30            ; 2b anc immediate, an alternative opcode
        bit $202c                 ; 2c
        and $202d                 ; 2d
        rol $202e                 ; 2e
        rla $202f                 ; 2f
        bmi n30                   ; 30
n30:
        and ($51),y               ; 31
        rla ($53),y               ; 33
        .byte $34, $14            ; 34 nop zero page x, an alternative opcode
        and $25,x                 ; 35
        rol $26,x                 ; 36
        rla $27,x                 ; 37
        sec                       ; 38
        and $2239,y               ; 39
        .byte $3a                 ; 3a nop implied, an alternative opcode
        rla $223b,y               ; 3b
        .byte $3c, $3c, $21       ; 3c nop absolute x, an alternative opcode
        and $213d,x               ; 3d
        rol $213e,x               ; 3e
        rla $213f,x               ; 3f
        rti                       ; 40
        eor ($41,x)               ; 41
        sre ($43,x)               ; 43
        .byte $44, $14            ; 44 nop zero page, an alternative opcode
        eor $15                   ; 45
        lsr $16                   ; 46
        sre $17                   ; 47
        pha                       ; 48
        eor #$02                  ; 49
        lsr a                     ; 4a
        alr #$10                  ; 4b
        jmp n4c                   ; 4c
n4c:
        eor $204d                 ; 4d
        lsr $204e                 ; 4e
        sre $204f                 ; 4f
        bvc n50                   ; 50
n50:
        eor ($51),y               ; 51
        sre ($53),y               ; 53
        .byte $54, $14            ; 54 nop zero page x, an alternative opcode
        eor $25,x                 ; 55
        lsr $26,x                 ; 56
        sre $27,x                 ; 57
        cli                       ; 58
        eor $2259,y               ; 59
        .byte $5a                 ; 5a nop implied, an alternative opcode
        sre $225b,y               ; 5b
        .byte $5c, $5c, $21       ; 5c nop absolute x, an alternative opcode
        eor $215d,x               ; 5d
        lsr $215e,x               ; 5e
        sre $215f,x               ; 5f
        rts                       ; 60
        adc ($41,x)               ; 61
        rra ($43,x)               ; 63
        .byte $64, $14            ; 64 nop zero page, an alternative opcode
        adc $15                   ; 65
        ror $16                   ; 66
        rra $17                   ; 67
        pla                       ; 68
        adc #$e2                  ; 69
        ror a                     ; 6a
        arr #$f0                  ; 6b
        jmp ($236c)               ; 6c
        adc $206d                 ; 6d
        ror $206e                 ; 6e
        rra $206f                 ; 6f
        bvs n70                   ; 70
n70:
        adc ($51),y               ; 71
        rra ($53),y               ; 73
        .byte $74, $14            ; 74 nop zero page x, an alternative opcode
        adc $25,x                 ; 75
        ror $26,x                 ; 76
        rra $27,x                 ; 77
        sei                       ; 78
        adc $2279,y               ; 79
        .byte $7a                 ; 7a nop implied, an alternative opcode
        rra $227b,y               ; 7b
        .byte $7c, $7c, $21       ; 7c nop absolute x, an alternative opcode
        adc $217d,x               ; 7d
        ror $217e,x               ; 7e
        rra $217f,x               ; 7f
        nop #$83                  ; 80
        sta ($41,x)               ; 81
        .byte $82, $91            ; 82 nop immediate, an alternative opcode
        sax ($43,x)               ; 83
        sty $14                   ; 84
        sta $15                   ; 85
        stx $16                   ; 86
        sax $17                   ; 87
        dey                       ; 88
        .byte $89, $c2            ; 89 nop immediate, an alternative opcode
        txa                       ; 8a
        ane #$d0                  ; 8b unstable
        sty $208c                 ; 8c
        sta $208d                 ; 8d
        stx $208e                 ; 8e
        sax $208f                 ; 8f
        bcc n90                   ; 90
n90:
        sta ($51),y               ; 91
        sha ($53),y               ; 93 unstable
        sty $24,x                 ; 94
        sta $25,x                 ; 95
        stx $36,y                 ; 96
        sax $37,y                 ; 97
        tya                       ; 98
        sta $2299,y               ; 99
        txs                       ; 9a
        tas $229b,y               ; 9b unstable
        shy $219c,x               ; 9c unstable
        sta $219d,x               ; 9d
        shx $229e,y               ; 9e unstable
        sha $229f,y               ; 9f unstable
        ldy #$63                  ; a0
        lda ($41,x)               ; a1
        ldx #$71                  ; a2
        lax ($43,x)               ; a3
        ldy $14                   ; a4
        lda $15                   ; a5
        ldx $16                   ; a6
        lax $17                   ; a7
        tay                       ; a8
        lda #$a2                  ; a9
        tax                       ; aa
        lax #$b0                  ; ab unstable
        ldy $20ac                 ; ac
        lda $20ad                 ; ad
        ldx $20ae                 ; ae
        lax $20af                 ; af
        bcs nb0                   ; b0
nb0:
        lda ($51),y               ; b1
        lax ($53),y               ; b3
        ldy $24,x                 ; b4
        lda $25,x                 ; b5
        ldx $36,y                 ; b6
        lax $37,y                 ; b7
        clv                       ; b8
        lda $22b9,y               ; b9
        tsx                       ; ba
        las $22bb,y               ; bb unstable
        ldy $21bc,x               ; bc
        lda $21bd,x               ; bd
        ldx $22be,y               ; be
        lax $22bf,y               ; bf
        cpy #$43                  ; c0
        cmp ($41,x)               ; c1
        .byte $c2, $51            ; c2 nop immediate, an alternative opcode
        dcp ($43,x)               ; c3
        cpy $14                   ; c4
        cmp $15                   ; c5
        dec $16                   ; c6
        dcp $17                   ; c7
        iny                       ; c8
        cmp #$82                  ; c9
        dex                       ; ca
        axs #$90                  ; cb
        cpy $20cc                 ; cc
        cmp $20cd                 ; cd
        dec $20ce                 ; ce
        dcp $20cf                 ; cf
        bne nd0                   ; d0
nd0:
        cmp ($51),y               ; d1
        dcp ($53),y               ; d3
        .byte $d4, $14            ; d4 nop zero page x, an alternative opcode
        cmp $25,x                 ; d5
        dec $26,x                 ; d6
        dcp $27,x                 ; d7
        cld                       ; d8
        cmp $22d9,y               ; d9
        .byte $da                 ; da nop implied, an alternative opcode
        dcp $22db,y               ; db
        .byte $dc, $dc, $21       ; dc nop absolute x, an alternative opcode
        cmp $21dd,x               ; dd
        dec $21de,x               ; de
        dcp $21df,x               ; df
        cpx #$23                  ; e0
        sbc ($41,x)               ; e1
        .byte $e2, $31            ; e2 nop immediate, an alternative opcode
        isc ($43,x)               ; e3
        cpx $14                   ; e4
        sbc $15                   ; e5
        inc $16                   ; e6
        isc $17                   ; e7
        inx                       ; e8
        sbc #$62                  ; e9
        nop                       ; ea
        .byte $eb, $70            ; eb sbc immediate, an alternative opcode
        cpx $20ec                 ; ec
        sbc $20ed                 ; ed
        inc $20ee                 ; ee
        isc $20ef                 ; ef
        beq nf0                   ; f0
nf0:
        sbc ($51),y               ; f1
        isc ($53),y               ; f3
        .byte $f4, $14            ; f4 nop zero page x, an alternative opcode
        sbc $25,x                 ; f5
        inc $26,x                 ; f6
        isc $27,x                 ; f7
        sed                       ; f8
        sbc $22f9,y               ; f9
        .byte $fa                 ; fa nop implied, an alternative opcode
        isc $22fb,y               ; fb
        .byte $fc, $fc, $21       ; fc nop absolute x, an alternative opcode
        sbc $21fd,x               ; fd
        inc $21fe,x               ; fe
        isc $21ff,x               ; ff
        rts
