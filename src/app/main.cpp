#include <cstdio>

int main() {
    std::puts("Lumaweave");
    return 0;
}
