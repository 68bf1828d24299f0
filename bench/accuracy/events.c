/* An event loop: a table of records with handler functions, names and
   counts, a dense switch, recursion and a jump out of it with longjmp. */
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

struct event {
    const char* name;
    void (*handle)(unsigned char arg);
    unsigned char weight;
};

static jmp_buf bail;
static unsigned long counted;
/* Counts the calls of walk with a nonzero n in the whole tree, not the nesting, since nothing
   decrements it; main clears it before each tree. */
static unsigned char depth;

static void on_key(unsigned char arg) { counted += arg; }
static void on_tick(unsigned char arg) { counted += arg * 3u; }
/* The limit also keeps the value handed to setjmp from being 0, which would look like its first
   return. */
static void on_quit(unsigned char arg) { if (arg > 200) longjmp(bail, arg); }
/* The cast comes before the shift because 255 << 9 is 130560, too large for a 16-bit int. */
static void on_fire(unsigned char arg) { counted ^= (unsigned long)arg << 9; }

static const struct event events[] = {
    {"KEY", on_key, 1}, {"TICK", on_tick, 3}, {"QUIT", on_quit, 9}, {"FIRE", on_fire, 2},
};

static const char* describe(unsigned char code)
{
    switch (code & 15) {
    case 0: return "zero";
    case 1: return "one";
    case 2: return "two";
    case 3: return "three";
    case 4: return "four";
    case 5: return "five";
    case 6: return "six";
    case 7: return "seven";
    case 8: return "eight";
    case 9: return "nine";
    default: return "many";
    }
}

static unsigned walk(unsigned char n)
{
    /* Beyond 40 counted calls each further one returns 1 without running a handler, which bounds
       the work. Below that, walk(1) is 1 + 1 and walk(2) is walk(1) twice, so 4. */
    if (n == 0 || ++depth > 40)
        return 1;
    events[n & 3].handle(n);
    return walk(n - 1) + walk(n >> 1);
}

int main(void)
{
    unsigned char i;
    unsigned total = 0;
    /* Gives 0 at first; on_quit(250) at the end of main comes back here with 250, so the program
       prints BAILED 250 and returns 0. */
    int code = setjmp(bail);
    if (code) {
        printf("BAILED %d\n", code);
        return 0;
    }
    for (i = 0; i < 12; ++i) {
        depth = 0;
        total += walk(i);
        printf("%s %s %u\n", events[i & 3].name, describe(i), (unsigned)strlen(describe(i * 7)));
    }
    printf("TOTAL %u %lu\n", total, counted);
    on_quit(250);
    return 1;
}
