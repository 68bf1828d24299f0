/* Function pointers: comparison functions handed to qsort and a function
   handed to another, reached only through the addresses passed in registers. */
#include <stdio.h>
#include <stdlib.h>

static int values[8] = {5, 3, 9, 1, 7, 2, 8, 4};

static int compare(const void* a, const void* b)
{
    return *(const int*)a - *(const int*)b;
}

static int reverse(const void* a, const void* b)
{
    return *(const int*)b - *(const int*)a;
}

static void apply(void (*f)(int), int n)
{
    int i;
    for (i = 0; i < n; ++i)
        f(values[i]);
}

static void show(int v)
{
    printf("%d ", v);
}

int main(void)
{
    qsort(values, 8, sizeof values[0], compare);
    apply(show, 8);
    qsort(values, 8, sizeof values[0], reverse);
    apply(show, 8);
    return 0;
}
