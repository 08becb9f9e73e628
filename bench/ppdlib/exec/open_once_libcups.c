/* One open and close of a PPD with libcups, in a process of its own.
 *
 *     open_once_libcups PPD
 *
 * It prints the open's own time in microseconds.
 */
#include <cups/ppd.h>

#include <stdio.h>
#include <time.h>

static double now_us(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: open_once_libcups PPD\n");
        return 2;
    }
    const double start = now_us();
    ppd_file_t* ppd = ppdOpenFile(argv[1]);
    if (!ppd) {
        fprintf(stderr, "open_once_libcups: %s: cannot open\n", argv[1]);
        return 1;
    }
    ppdClose(ppd);
    printf("%.3f\n", now_us() - start);
    return 0;
}
