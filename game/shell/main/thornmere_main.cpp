// Entry point of the game executable.
#include <cstdio>

int main(int, char**)
{
    std::printf("Thornmere %s\n", THORNMERE_VERSION);
    return 0;
}
