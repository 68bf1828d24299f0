/* A small stack calculator driven by a switch over operator characters. */
#include <stdio.h>
#include <stdlib.h>

static long stack[16];
static unsigned depth;

static void push(long v)
{
    /* A value pushed onto a full stack is dropped without a message. */
    if (depth < 16)
        stack[depth++] = v;
}

static long pop(void)
{
    /* An empty stack gives 0, so an operator that lacks operands works on zeros. */
    return depth ? stack[--depth] : 0;
}

static long apply(char op, long a, long b)
{
    switch (op) {
    case '+': return a + b;
    case '-': return a - b;
    case '*': return a * b;
    case '/': return b ? a / b : 0;
    case '%': return b ? a % b : 0;
    case '&': return a & b;
    case '|': return a | b;
    case '^': return a ^ b;
    case '<': return a << (int)b;
    case '>': return a >> (int)b;
    default: return 0;
    }
}

static const char* programs[] = {"3 4 + 5 *", "100 7 % 2 <", "65535 255 & 3 ^", "123456 789 / 12 -", "1 2 | 8 >"};

int main(void)
{
    unsigned i;
    const char* p;
    for (i = 0; i < 5; ++i) {
        /* Drops whatever the previous program left on the stack. */
        depth = 0;
        for (p = programs[i]; *p; ++p) {
            if (*p >= '0' && *p <= '9') {
                /* atol reads the whole number from its first digit; the loop below then stops on
                   the last digit, and the for loop steps past it. */
                push(atol(p));
                while (p[1] >= '0' && p[1] <= '9')
                    ++p;
            } else if (*p != ' ') {
                /* The right operand lies on top, so b comes off first: "123456 789 / 12 -" gives
                   156, then 144. */
                long b = pop();
                long a = pop();
                push(apply(*p, a, b));
            }
        }
        printf("%s = %ld\n", programs[i], pop());
    }
    return 0;
}
