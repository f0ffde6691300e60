// A library that a program of the user could put beside the uninstaller or in its current folder under
// the name of one the uninstaller looks for. Tests place it there and check that no load finds it.

#include <windows.h>
#include <shlwapi.h>

extern "C" __declspec(dllexport) HRESULT CALLBACK DllGetVersion(DLLVERSIONINFO* info)
{
    if (info == nullptr || info->cbSize < sizeof(DLLVERSIONINFO)) {
        return E_INVALIDARG;
    }
    info->dwMajorVersion = 9;
    info->dwMinorVersion = 9;
    return S_OK;
}

extern "C" __declspec(dllexport) int WINAPI ks_planted_probe()
{
    return 42;
}
