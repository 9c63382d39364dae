// A program that cannot start: it imports melteshok_absent.dll, which is
// nowhere Wine looks (cannot_start.cmake).
extern "C" __declspec(dllimport) int MelteshokAbsentFunction();

int main()
{
    return MelteshokAbsentFunction();
}
