al C:c000 .main
al 00C009 .init
al c:ffd2 .CHROUT
al 8:0300 .drive
al C:12345 .far
al C:0400 .name_of_exactly_thirty_two_chars
al C:1000 .a b
al = $0002
CHROUT = $FFD2
  AL	C:00fb	.ptr
