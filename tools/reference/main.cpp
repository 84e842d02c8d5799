// orvandel_reference: writes the function reference (docs/functions.md) to
// standard output from the function records linked into it.
#include <cstdio>
#include <exception>
#include <iostream>

#include "tools/reference/reference.h"

int main() {
    try {
        std::cout << reference::FunctionReference();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "orvandel_reference: " << e.what() << "\n";
        return 1;
    }
}
