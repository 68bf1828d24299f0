/* A state machine whose states are a table of handler functions. */
#include <stdio.h>
#include <stdlib.h>

/* A handler takes an input byte and returns the index of the next state in the table. */
typedef unsigned char (*handler)(unsigned char);

static unsigned score;

static unsigned char idle(unsigned char in) { return in & 1 ? 1 : 0; }
/* An input of 201 leads to state 2, 9 stays in state 1, and 8, a multiple of 4, leads to state 3. */
static unsigned char walk(unsigned char in) { score += in; return in > 200 ? 2 : (in & 3) ? 1 : 3; }
static unsigned char jump(unsigned char in) { score += 10; return in < 50 ? 0 : 1; }
/* The test keeps the unsigned score from wrapping below zero. */
static unsigned char fall(unsigned char in) { if (score > 5) score -= 5; return in & 2 ? 0 : 3; }

/* The order must match names, and handlers may return only 0 to 3. */
static const handler states[] = {idle, walk, jump, fall};
static const char* const names[] = {"IDLE", "WALK", "JUMP", "FALL"};

int main(void)
{
    unsigned char state = 0;
    unsigned i;
    srand(1234);
    for (i = 0; i < 40; ++i) {
        state = states[state]((unsigned char)rand());
        printf("%s ", names[state]);
    }
    printf("\nSCORE %u\n", score);
    return 0;
}
