/* Splits, changes and counts words of a few lines of text. */
#include <ctype.h>
#include <stdio.h>
#include <string.h>

static char buffer[128];
static const char* lines[] = {
    "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG",
    "PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS",
    "HOW VEXINGLY QUICK DAFT ZEBRAS JUMP",
};

static unsigned count_vowels(const char* s)
{
    unsigned n = 0;
    /* strchr would also find the terminating null, but the loop ends before passing it. */
    for (; *s; ++s)
        if (strchr("AEIOU", toupper(*s)))
            ++n;
    return n;
}

static void reverse(char* s)
{
    /* Needs at least one character, as e starts on the last one; with an odd length the middle
       character stays in place. */
    char* e = s + strlen(s) - 1;
    while (s < e) {
        char t = *s;
        *s++ = *e;
        *e-- = t;
    }
}

int main(void)
{
    unsigned i;
    char* word;
    for (i = 0; i < 3; ++i) {
        /* Works on a copy because reverse and strtok write into the text; buffer must hold the
           longest line and its null. */
        strcpy(buffer, lines[i]);
        printf("%u VOWELS IN: %s\n", count_vowels(buffer), buffer);
        reverse(buffer);
        puts(buffer);
        /* Fetches the line again, since reverse has turned it round. */
        strcpy(buffer, lines[i]);
        for (word = strtok(buffer, " "); word; word = strtok(0, " "))
            printf("[%s:%u]", word, (unsigned)strlen(word));
        putchar('\n');
    }
    sprintf(buffer, "%04X-%s-%c", 0xBEEF, "END", 'Z');
    puts(buffer);
    return 0;
}
