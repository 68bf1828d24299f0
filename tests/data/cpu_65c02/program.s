; Every opcode that kavo decodes for the 65C02, once each in opcode order,
; as one stretch of code that traces from its first byte to the rts at its end.
; Branches go to the next line; jumps and returns skip nothing, the next line
; is their target. Opcodes that ca65 makes differently are given as bytes.
; Build: ca65 -o program.o program.s && ld65 -t none -o program.bin program.o
        .setcpu "65C02"
        .org $c000
        brk                       ; 00
        ora ($41,x)               ; 01
        tsb $14                   ; 04
        ora $15                   ; 05
        asl $16                   ; 06
        rmb0 $17                  ; 07
        php                       ; 08
        ora #$42                  ; 09
        asl a                     ; 0a
        tsb $200c                 ; 0c
        ora $200d                 ; 0d
        asl $200e                 ; 0e
        bbr0 $70, n0f             ; 0f
n0f:
        bpl n10                   ; 10
n10:
        ora ($51),y               ; 11
        ora ($62)                 ; 12
        trb $14                   ; 14
        ora $25,x                 ; 15
        asl $26,x                 ; 16
        rmb1 $17                  ; 17
        clc                       ; 18
        ora $2219,y               ; 19
        inc a                     ; 1a
        trb $201c                 ; 1c
        ora $211d,x               ; 1d
        asl $211e,x               ; 1e
        bbr1 $71, n1f             ; 1f
n1f:
        jsr n20                   ; 20
n20:
        and ($41,x)               ; 21
        bit $14                   ; 24
        and $15                   ; 25
        rol $16                   ; 26
        rmb2 $17                  ; 27
        plp                       ; 28
        and #$22                  ; 29
        rol a                     ; 2a
        bit $202c                 ; 2c
        and $202d                 ; 2d
        rol $202e                 ; 2e
        bbr2 $72, n2f             ; 2f
n2f:
        bmi n30                   ; 30
n30:
        and ($51),y               ; 31
        and ($62)                 ; 32
        bit $24,x                 ; 34
        and $25,x                 ; 35
        rol $26,x                 ; 36
        rmb3 $17                  ; 37
        sec                       ; 38
        and $2239,y               ; 39
        dec a                     ; 3a
        bit $213c,x               ; 3c
        and $213d,x               ; 3d
        rol $213e,x               ; 3e
        bbr3 $73, n3f             ; 3f
n3f:
        rti                       ; 40
        eor ($41,x)               ; 41
        eor $15                   ; 45
        lsr $16                   ; 46
        rmb4 $17                  ; 47
        pha                       ; 48
        eor #$02                  ; 49
        lsr a                     ; 4a
        jmp n4c                   ; 4c
n4c:
        eor $204d                 ; 4d
        lsr $204e                 ; 4e
        bbr4 $74, n4f             ; 4f
n4f:
        bvc n50                   ; 50
n50:
        eor ($51),y               ; 51
        eor ($62)                 ; 52
        eor $25,x                 ; 55
        lsr $26,x                 ; 56
        rmb5 $17                  ; 57
        cli                       ; 58
        eor $2259,y               ; 59
        phy                       ; 5a
        eor $215d,x               ; 5d
        lsr $215e,x               ; 5e
        bbr5 $75, n5f             ; 5f
n5f:
        rts                       ; 60
        adc ($41,x)               ; 61
        stz $14                   ; 64
        adc $15                   ; 65
        ror $16                   ; 66
        rmb6 $17                  ; 67
        pla                       ; 68
        adc #$e2                  ; 69
        ror a                     ; 6a
        jmp ($236c)               ; 6c
        adc $206d                 ; 6d
        ror $206e                 ; 6e
        bbr6 $76, n6f             ; 6f
n6f:
        bvs n70                   ; 70
n70:
        adc ($51),y               ; 71
        adc ($62)                 ; 72
        stz $24,x                 ; 74
        adc $25,x                 ; 75
        ror $26,x                 ; 76
        rmb7 $17                  ; 77
        sei                       ; 78
        adc $2279,y               ; 79
        ply                       ; 7a
        jmp ($247c,x)             ; 7c
        adc $217d,x               ; 7d
        ror $217e,x               ; 7e
        bbr7 $77, n7f             ; 7f
n7f:
        bra n80                   ; 80
n80:
        sta ($41,x)               ; 81
        sty $14                   ; 84
        sta $15                   ; 85
        stx $16                   ; 86
        smb0 $17                  ; 87
        dey                       ; 88
        bit #$c2                  ; 89
        txa                       ; 8a
        sty $208c                 ; 8c
        sta $208d                 ; 8d
        stx $208e                 ; 8e
        bbs0 $78, n8f             ; 8f
n8f:
        bcc n90                   ; 90
n90:
        sta ($51),y               ; 91
        sta ($62)                 ; 92
        sty $24,x                 ; 94
        sta $25,x                 ; 95
        stx $36,y                 ; 96
        smb1 $17                  ; 97
        tya                       ; 98
        sta $2299,y               ; 99
        txs                       ; 9a
        stz $209c                 ; 9c
        sta $219d,x               ; 9d
        stz $219e,x               ; 9e
        bbs1 $79, n9f             ; 9f
n9f:
        ldy #$63                  ; a0
        lda ($41,x)               ; a1
        ldx #$71                  ; a2
        ldy $14                   ; a4
        lda $15                   ; a5
        ldx $16                   ; a6
        smb2 $17                  ; a7
        tay                       ; a8
        lda #$a2                  ; a9
        tax                       ; aa
        ldy $20ac                 ; ac
        lda $20ad                 ; ad
        ldx $20ae                 ; ae
        bbs2 $7a, naf             ; af
naf:
        bcs nb0                   ; b0
nb0:
        lda ($51),y               ; b1
        lda ($62)                 ; b2
        ldy $24,x                 ; b4
        lda $25,x                 ; b5
        ldx $36,y                 ; b6
        smb3 $17                  ; b7
        clv                       ; b8
        lda $22b9,y               ; b9
        tsx                       ; ba
        ldy $21bc,x               ; bc
        lda $21bd,x               ; bd
        ldx $22be,y               ; be
        bbs3 $7b, nbf             ; bf
nbf:
        cpy #$43                  ; c0
        cmp ($41,x)               ; c1
        cpy $14                   ; c4
        cmp $15                   ; c5
        dec $16                   ; c6
        smb4 $17                  ; c7
        iny                       ; c8
        cmp #$82                  ; c9
        dex                       ; ca
        wai                       ; cb
        cpy $20cc                 ; cc
        cmp $20cd                 ; cd
        dec $20ce                 ; ce
        bbs4 $7c, ncf             ; cf
ncf:
        bne nd0                   ; d0
nd0:
        cmp ($51),y               ; d1
        cmp ($62)                 ; d2
        cmp $25,x                 ; d5
        dec $26,x                 ; d6
        smb5 $17                  ; d7
        cld                       ; d8
        cmp $22d9,y               ; d9
        phx                       ; da
        stp                       ; db
        cmp $21dd,x               ; dd
        dec $21de,x               ; de
        bbs5 $7d, ndf             ; df
ndf:
        cpx #$23                  ; e0
        sbc ($41,x)               ; e1
        cpx $14                   ; e4
        sbc $15                   ; e5
        inc $16                   ; e6
        smb6 $17                  ; e7
        inx                       ; e8
        sbc #$62                  ; e9
        nop                       ; ea
        cpx $20ec                 ; ec
        sbc $20ed                 ; ed
        inc $20ee                 ; ee
        bbs6 $7e, nef             ; ef
nef:
        beq nf0                   ; f0
nf0:
        sbc ($51),y               ; f1
        sbc ($62)                 ; f2
        sbc $25,x                 ; f5
        inc $26,x                 ; f6
        smb7 $17                  ; f7
        sed                       ; f8
        sbc $22f9,y               ; f9
        plx                       ; fa
        sbc $21fd,x               ; fd
        inc $21fe,x               ; fe
        bbs7 $7f, nff             ; ff
nff:
        rts
