// A DLL that the program beside it imports, built into a folder where
// Wine does not look for it: the program cannot start (cannot_start.cmake).
extern "C" __declspec(dllexport) int MelteshokAbsentFunction()
{
    return 0;
}
