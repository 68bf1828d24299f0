/* Bit counting, CRC-16 and a checksum over a table. */
#include <stdio.h>

static const unsigned char data[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x0F, 0x1E, 0x2D, 0x3C};

/* Shifts v right until nothing is left, so the rounds end at the highest set bit: 0x12 takes five
   rounds and gives 2. */
static unsigned char ones(unsigned char v)
{
    unsigned char n = 0;
    while (v) {
        n += v & 1;
        v >>= 1;
    }
    return n;
}

/* Starts from 0, so leading zero bytes leave crc at 0, and n of 0 returns 0. */
static unsigned crc16(const unsigned char* p, unsigned n)
{
    unsigned crc = 0;
    unsigned char k;
    while (n--) {
        /* The byte goes into bits 8 to 15, where the test of bit 15 meets its top bit first. */
        crc ^= (unsigned)*p++ << 8;
        for (k = 0; k < 8; ++k)
            crc = crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1;
    }
    return crc;
}

int main(void)
{
    unsigned i;
    unsigned sum = 0;
    for (i = 0; i < sizeof data; ++i) {
        sum += ones(data[i]);
        printf("%02X:%u ", data[i], ones(data[i]));
    }
    printf("\nBITS %u CRC %04X\n", sum, crc16(data, sizeof data));
    return 0;
}
