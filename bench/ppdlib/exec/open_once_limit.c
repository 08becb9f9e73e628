/* The least a first open of a cached image can cost: a new process that
 * opens the image, maps it and hashes every byte of it, as checking it
 * takes, and nothing else.
 *
 *     open_once_limit IMAGE
 *
 * It prints the open's own time in microseconds.
 */
#include <xxhash.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static double now_us(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: open_once_limit IMAGE\n");
        return 2;
    }
    const double start = now_us();
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size <= 0) {
        fprintf(stderr, "open_once_limit: %s: cannot read\n", argv[1]);
        return 1;
    }
    void* image = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (image == MAP_FAILED) return 1;
    /* The hash goes into the exit status so that it cannot be left out. */
    const XXH64_hash_t hash = XXH3_64bits(image, (size_t)st.st_size);
    munmap(image, (size_t)st.st_size);
    printf("%.3f\n", now_us() - start);
    return hash == 1 ? 1 : 0;
}
