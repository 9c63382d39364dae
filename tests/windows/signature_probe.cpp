// Asks Windows (here: Wine) about Authenticode signatures, as Explorer and
// the installer's security prompt do.
//
//   signature_probe trust CERT.der   adds the certificate to the machine's
//                                    trusted root authorities
//   signature_probe verify FILE...   one line a file:
//                                    FILE: result=0x... publisher=NAME
//
// result is WinVerifyTrust's answer (0 when Windows accepts the
// signature); publisher the signer's name that Windows shows, "-" when
// there is none.  Exit code 0 when every file was accepted.
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring publisher(HANDLE state)
{
    CRYPT_PROVIDER_DATA *data = WTHelperProvDataFromStateData(state);
    CRYPT_PROVIDER_SGNR *signer = data ? WTHelperGetProvSignerFromChain(data, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT *cert = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    if (!cert || !cert->pCert)
        return L"-";
    wchar_t name[256] = {};
    CertGetNameStringW(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 256);
    return name[0] ? name : L"-";
}

bool verify(const wchar_t *path)
{
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path;
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG result = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    const std::wstring name = publisher(data.hWVTStateData);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    std::wprintf(L"%ls: result=0x%08lx publisher=%ls\n", path, static_cast<unsigned long>(result),
                 name.c_str());
    return result == 0;
}

bool trust(const wchar_t *path)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::vector<BYTE> der(GetFileSize(file, nullptr));
    DWORD read = 0;
    const bool ok = ReadFile(file, der.data(), static_cast<DWORD>(der.size()), &read, nullptr);
    CloseHandle(file);
    if (!ok || read != der.size())
        return false;
    HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                    CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
    if (!root)
        return false;
    const bool added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(),
                                                        static_cast<DWORD>(der.size()),
                                                        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(root, 0);
    std::wprintf(L"trusted=%ls\n", added ? L"yes" : L"no");
    return added;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc >= 3 && std::wstring(argv[1]) == L"trust")
        return trust(argv[2]) ? 0 : 1;
    if (argc >= 3 && std::wstring(argv[1]) == L"verify") {
        bool all = true;
        for (int i = 2; i < argc; ++i)
            all = verify(argv[i]) && all;
        return all ? 0 : 1;
    }
    std::fwprintf(stderr, L"usage: signature_probe trust CERT.der | verify FILE...\n");
    return 2;
}
