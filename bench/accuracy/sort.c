/* Sorts numbers and words with qsort and prints them. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int numbers[16] = {42, 7, 19, 3, 88, 61, 5, 23, 17, 99, 1, 54, 36, 72, 11, 28};
static const char* words[] = {"PEAR", "APPLE", "FIG", "BANANA", "CHERRY", "DATE", "KIWI", "LEMON"};

static int by_value(const void* a, const void* b)
{
    /* The sign of the difference gives the order: 42 - 7 is 35, so 42 goes after 7. The difference
       must fit an int, as it does for values from 1 to 99. */
    return *(const int*)a - *(const int*)b;
}

static int by_name(const void* a, const void* b)
{
    return strcmp(*(const char* const*)a, *(const char* const*)b);
}

int main(void)
{
    unsigned i;
    qsort(numbers, 16, sizeof numbers[0], by_value);
    for (i = 0; i < 16; ++i)
        printf("%d ", numbers[i]);
    printf("\n");
    /* Moves the pointers, not the strings. The count follows from the array, so it stays right
       when words are added. */
    qsort(words, sizeof words / sizeof words[0], sizeof words[0], by_name);
    for (i = 0; i < sizeof words / sizeof words[0]; ++i)
        printf("%s\n", words[i]);
    return 0;
}
