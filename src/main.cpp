// The process entry: hands over to run() on the real platform back end.
#include "inicio/run.hpp"
#include "plataforma/gtk/plataforma_gtk.hpp"

#include <malloc.h>

int main(int argc, char** argv) {
    // Blocks of a MiB and more are mapped on their own and go back to the system when freed. Left alone, glibc
    // raises that threshold to the largest block freed so far (up to 32 MiB), and from then on such blocks are cut
    // from the arena of the thread that asks, which keeps them when they are freed: the worker threads' arenas
    // grew by the decompressed pages and decoded captures they had handled, some 400 MB in forty openings of an
    // office file.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    return qel::run(argc, argv, &plataforma::gtk::criar);
}
