// The process entry: hands over to run() on the real platform back end.
#include "inicio/run.hpp"
#include "plataforma/gtk/plataforma_gtk.hpp"

int main(int argc, char** argv) { return qel::run(argc, argv, &plataforma::gtk::criar); }
