/* A mix of the library: formatted output into a buffer, conversions, sorting,
   searching, tokens, the heap, character classes and a dense switch. */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char buffer[64];
static const char* const words[] = {"delta", "alpha", "echo", "bravo", "charlie", "foxtrot"};

static int compare(const void* a, const void* b)
{
    /* qsort passes pointers to the elements, which are pointers themselves, so each is followed
       once to reach its string. */
    return strcmp(*(const char* const*)a, *(const char* const*)b);
}

/* Returns a class from 0 to 6, which the caller uses as an index into its seven counts. */
static int classify(char c)
{
    switch (c) {
    case 'a': case 'e': case 'i': case 'o': case 'u': return 1;
    case 'y': return 2;
    case ' ': return 3;
    case '.': case ',': case ';': return 4;
    default: return isdigit(c) ? 5 : isalpha(c) ? 6 : 0;
    }
}

int main(void)
{
    const char* sorted[6];
    char* text;
    char* token;
    unsigned counts[7] = {0};
    unsigned i;
    /* Copies only the pointers, since words is const and cannot be sorted in place; both arrays
       share the strings. */
    memcpy(sorted, words, sizeof sorted);
    qsort(sorted, 6, sizeof sorted[0], compare);
    for (i = 0; i < 6; ++i)
        printf("%u:%s ", i, sorted[i]);
    /* The precision in %5.5s cuts the last text to "trunc". */
    sprintf(buffer, "%d %x %o %c %5.5s|", -1234, 0xBEEF, 511, 'Q', "truncated");
    puts(buffer);
    /* strtok writes into its text, so it needs this heap copy rather than the literal; main frees
       it below. */
    text = strdup("one, two; three. four 5 6 y");
    /* Neighbouring delimiters count as one, so no token is empty. "one" prints 0 + 3 and "5"
       prints 5 + 1. */
    for (token = strtok(text, " ,;."); token; token = strtok(NULL, " ,;."))
        printf("[%s:%d]", token, atoi(token) + (int)strlen(token));
    for (i = 0; text[i]; ++i)
        ++counts[classify(text[i])];
    free(text);
    for (i = 0; i < 7; ++i)
        printf(" %u", counts[i]);
    printf("\n%ld %lu\n", strtol("-77", 0, 10), strtoul("ffff", 0, 16));
    return 0;
}
