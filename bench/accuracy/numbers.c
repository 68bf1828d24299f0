/* Number conversions: itoa, ultoa, atoi, div and a prime sieve. */
#include <stdio.h>
#include <stdlib.h>

/* Zero marks a number not yet crossed out; static storage starts that way. */
static unsigned char sieve[256];
static char text[34];

int main(void)
{
    unsigned i, j;
    div_t d;
    for (i = 2; i < 256; ++i)
        if (!sieve[i])
            for (j = i * 2; j < 256; j += i)
                sieve[j] = 1;
    for (i = 2; i < 256; ++i)
        if (!sieve[i])
            printf("%u ", i);
    /* Both results must last until printf reads them, so they share text without overlapping: 7
       bytes from 0 and 9 from 16. */
    printf("\n%s %s\n", itoa(-12345, text, 10), ultoa(3000000000UL, text + 16, 16));
    d = div(atoi("1000"), 7);
    printf("%d R %d\n", d.quot, d.rem);
    printf("%s\n", utoa(0xA5A5, text, 2));
    return 0;
}
