// A GUI executable with nothing but the program's resources, which the resource test
// reads back until the program itself is built for Windows.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    return 0;
}
