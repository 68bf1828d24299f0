/* Builds, walks and frees a linked list on the heap. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct node {
    struct node* next;
    char name[12];
    int value;
};

static struct node* head;

/* Puts the node in front, so the list runs from the last name added to the first. If malloc fails,
   the list stays as it was. */
static void add(const char* name, int value)
{
    struct node* n;
    n = (struct node*)malloc(sizeof(struct node));
    if (!n)
        return;
    strncpy(n->name, name, sizeof n->name - 1);
    /* strncpy writes no terminator when the name has 11 or more characters, so the last byte is
       set here. */
    n->name[sizeof n->name - 1] = 0;
    n->value = value;
    n->next = head;
    head = n;
}

static int total(void)
{
    int sum = 0;
    struct node* n;
    for (n = head; n; n = n->next)
        sum += n->value;
    return sum;
}

int main(void)
{
    struct node* n;
    add("ALPHA", 10);
    add("BETA", -3);
    add("GAMMA", 250);
    add("DELTA", 4711);
    for (n = head; n; n = n->next)
        printf("%-8s %6d\n", n->name, n->value);
    printf("TOTAL %d\n", total());
    while (head) {
        /* The link must be read before free, after which the node is gone; head ends up null. */
        n = head->next;
        free(head);
        head = n;
    }
    return 0;
}
