// A full disk under one folder, preloaded (LD_PRELOAD) into the real application: every write(2) to a file whose
// path holds the text of QEL_DISCO_CHEIO fails with ENOSPC, as a full disk answers; every other write goes
// through. The application's code and the index's directory run unchanged; only the kernel's answer is
// replaced. (An ASan build needs ASAN_OPTIONS=verify_asan_link_order=0 to accept a library before its runtime.)
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static int no_disco_cheio(int fd) {
    const char* alvo = getenv("QEL_DISCO_CHEIO");
    if (alvo == NULL || *alvo == '\0') return 0;
    char elo[64];
    char caminho[PATH_MAX];
    snprintf(elo, sizeof elo, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(elo, caminho, sizeof caminho - 1);
    if (n <= 0) return 0;
    caminho[n] = '\0';
    return caminho[0] == '/' && strstr(caminho, alvo) != NULL;
}

ssize_t write(int fd, const void* bytes, size_t n) {
    static ssize_t (*real)(int, const void*, size_t);
    if (real == NULL) real = (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (n > 0 && no_disco_cheio(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, bytes, n);
}

ssize_t pwrite(int fd, const void* bytes, size_t n, off_t onde) {
    static ssize_t (*real)(int, const void*, size_t, off_t);
    if (real == NULL) real = (ssize_t (*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
    if (n > 0 && no_disco_cheio(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, bytes, n, onde);
}

ssize_t writev(int fd, const struct iovec* partes, int quantas) {
    static ssize_t (*real)(int, const struct iovec*, int);
    if (real == NULL) real = (ssize_t (*)(int, const struct iovec*, int))dlsym(RTLD_NEXT, "writev");
    if (quantas > 0 && no_disco_cheio(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, partes, quantas);
}
