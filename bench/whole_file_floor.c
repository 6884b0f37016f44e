/* The least work an edit of a file written whole needs: read it once, change
   a byte, write the new file beside it, sync it, rename it over the old one,
   sync the folder.   whole_file_floor FILE OFFSET */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <libgen.h>
int main(int argc, char** argv)
{
    int fd = open(argv[1], O_RDONLY);
    struct stat st;
    fstat(fd, &st);
    unsigned char* b = malloc(st.st_size);
    for (off_t at = 0; at < st.st_size;) { ssize_t n = pread(fd, b + at, st.st_size - at, at); if (n <= 0) return 1; at += n; }
    close(fd);
    b[atol(argv[2])] ^= 1;
    char tmp[4096];
    snprintf(tmp, sizeof tmp, "%s.tmp", argv[1]);
    int out = open(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (off_t at = 0; at < st.st_size;) { ssize_t n = write(out, b + at, st.st_size - at); if (n <= 0) return 1; at += n; }
    fsync(out);
    close(out);
    rename(tmp, argv[1]);
    char dir[4096];
    strcpy(dir, argv[1]);
    int d = open(dirname(dir), O_RDONLY);
    fsync(d);
    close(d);
    return 0;
}
