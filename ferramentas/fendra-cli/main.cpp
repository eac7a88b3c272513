// fendra-cli: create an index from a schema file, add JSON-lines documents, commit, delete, count, list and dump
// segments, search. Errors go to standard error with exit status 1; a wrong command line exits with 2.
#include <iostream>
#include <string>
#include <string_view>

#include "ferramentas/fendra-cli/commands.hpp"

namespace {

// Printed when the command is absent or unknown. The argument forms are repeated in the usage
// errors of commands.cpp, so a changed option has to be edited in both places.
constexpr std::string_view kUsage =
    "usage: fendra-cli COMMAND DIR ...\n"
    "  create DIR SCHEMA_FILE\n"
    "  add DIR [FILE] [--commit-every N] [--budget BYTES]   (JSON lines; standard input without FILE)\n"
    "  commit DIR\n"
    "  delete DIR FIELD VALUE\n"
    "  delete-all DIR\n"
    "  count DIR\n"
    "  segments DIR\n"
    "  dump DIR SEGMENT [--docs]\n"
    "  search DIR QUERY [--top K]\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string command = argv[1];
    // With a command and nothing after it, both ends of the range are equal and Args is empty; the
    // command then refuses it with its own usage text.
    const fendra::cli::Args args(argv + 2, argv + argc);
    // Starts out as success, so a name that matches no branch must return from the final else
    // before the check below.
    fendra::FendraResult<void> result;
    if (command == "create") result = fendra::cli::create(args, std::cout);
    else if (command == "add") result = fendra::cli::add(args, std::cin, std::cout);
    else if (command == "commit") result = fendra::cli::commit(args, std::cout);
    else if (command == "delete") result = fendra::cli::delete_term(args, std::cout);
    else if (command == "delete-all") result = fendra::cli::delete_all(args, std::cout);
    else if (command == "count") result = fendra::cli::count(args, std::cout);
    else if (command == "segments") result = fendra::cli::segments(args, std::cout);
    else if (command == "dump") result = fendra::cli::dump(args, std::cout);
    else if (command == "search") result = fendra::cli::search(args, std::cout);
    else {
        std::cerr << kUsage;
        return 2;
    }
    // Wrong arguments to a known command arrive here as an ordinary error and exit with 1; status
    // 2 is left to an absent or unknown command.
    if (!result) {
        std::cerr << "fendra-cli " << command << ": " << result.error().display() << "\n";
        return 1;
    }
    return 0;
}
