#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "tarnwell " << TARNWELL_VERSION << "\n";
        return 0;
    }
    std::cout << "Usage: tarnwell [--version] [--help]\n";
    return 0;
}
