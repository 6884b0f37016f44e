/* The baseline for pomander-cli show: seeks to the party in a state, reads its bytes and prints
   them, as plainly as C can. */
#include <stdio.h>
int main(int argc, char **argv)
{
    FILE *f = fopen(argv[1], "rb");
    unsigned char b[800];
    if (!f || fseek(f, 42052, SEEK_SET) != 0 || fread(b, 1, sizeof b, f) != sizeof b)
        return 2;
    printf("Money on hand  %d\n", b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24);
    for (int i = 0; i < 4; ++i)
        printf("Member %d: level %d\n", i, b[418 + 95 * i]);
    return fclose(f) != 0;
}
