#include <cstdio>

int main()
{
    std::puts("piaskownica: the window is not built yet; the channel planes are.");
    return 0;
}
