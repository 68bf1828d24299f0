/* Draws boxes and text on the screen through conio. */
#include <conio.h>
#include <string.h>

static const char* const titles[] = {"MENU", "OPTIONS", "HIGH SCORES", "CREDITS"};

/* Needs w and h of at least 2, since w - 2 is the length of the line between the corners. */
static void box(unsigned char x, unsigned char y, unsigned char w, unsigned char h)
{
    unsigned char i;
    cputcxy(x, y, '+');
    /* Goes on from the cursor position that the corner left, so the order of these calls matters. */
    chline(w - 2);
    cputc('+');
    for (i = 1; i < h - 1; ++i) {
        cputcxy(x, y + i, '!');
        cputcxy(x + w - 1, y + i, '!');
    }
    cputcxy(x, y + h - 1, '+');
    chline(w - 2);
    cputc('+');
}

int main(void)
{
    unsigned char i;
    clrscr();
    for (i = 0; i < 4; ++i) {
        textcolor(i + 1);
        box(i * 2, i * 5, 20, 5);
        /* Two rows below the top edge is the middle of a box five rows high. */
        gotoxy(i * 2 + 2, i * 5 + 2);
        cputs(titles[i]);
        cprintf(" %u", (unsigned)strlen(titles[i]));
    }
    gotoxy(0, 23);
    return 0;
}
