// The program's stand-ins for Direct3D's entry points
// (app/windows/direct3d_on_demand.cpp, linked into every program with Qt
// linked in) load Direct3D 11 and DXGI only when called, and then only
// from the system folder: a d3d11.dll and a dxgi.dll planted in the
// program's own folder (this test's folder has such; Windows would look
// there first for a plain LoadLibraryW) are never loaded.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <windows.h>
#include <d3d11.h>
#include <dxgi1_3.h>
#include <tlhelp32.h>

#include "planted_direct3d.h"

namespace {

// The files of the modules loaded into this process.
QStringList LoadedModules()
{
    QStringList modules;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    if (snapshot == INVALID_HANDLE_VALUE)
        return modules;
    MODULEENTRY32W module{};
    module.dwSize = sizeof module;
    for (BOOL more = Module32FirstW(snapshot, &module); more; more = Module32NextW(snapshot, &module))
        modules << QDir::fromNativeSeparators(QString::fromWCharArray(module.szExePath));
    CloseHandle(snapshot);
    return modules;
}

QStringList ModulesNamed(const QString& name)
{
    QStringList found;
    for (const QString& module : LoadedModules())
        if (module.section(QLatin1Char('/'), -1).compare(name, Qt::CaseInsensitive) == 0)
            found << module;
    return found;
}

QString SystemFolder()
{
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return QDir::fromNativeSeparators(QString::fromWCharArray(folder));
}

}  // namespace

class Direct3DStandInsTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString folder = QCoreApplication::applicationDirPath();
        for (const char* name : {"d3d11.dll", "dxgi.dll"})
            QVERIFY2(QFile::exists(folder + QLatin1Char('/') + QLatin1String(name)),
                     qPrintable(QStringLiteral("no planted %1 beside the test").arg(QLatin1String(name))));
    }

    void direct3DIsLoadedWhenCalledAndOnlyFromTheSystemFolder()
    {
        // Nothing of it at start.
        for (const char* name : {"d3d11.dll", "dxgi.dll"})
            QVERIFY2(ModulesNamed(QLatin1String(name)).isEmpty(),
                     qPrintable(QStringLiteral("%1 was loaded before anything called it: %2")
                                    .arg(QLatin1String(name), ModulesNamed(QLatin1String(name)).join(QStringLiteral(", ")))));

        IDXGIFactory1* factory1 = nullptr;
        const HRESULT answer1 = CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory1));
        if (SUCCEEDED(answer1) && factory1 && answer1 != kPlantedAnswer)
            factory1->Release();
        IDXGIFactory2* factory2 = nullptr;
        const HRESULT answer2 = CreateDXGIFactory2(0, __uuidof(IDXGIFactory2), reinterpret_cast<void**>(&factory2));
        if (SUCCEEDED(answer2) && factory2 && answer2 != kPlantedAnswer)
            factory2->Release();
        // (No device is asked for: only which DLL answers.)
        const HRESULT answer3 = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0,
                                                  D3D11_SDK_VERSION, nullptr, nullptr, nullptr);
        QVERIFY2(answer1 != kPlantedAnswer, "CreateDXGIFactory1 was answered by the dxgi.dll planted beside the program");
        QVERIFY2(answer2 != kPlantedAnswer, "CreateDXGIFactory2 was answered by the dxgi.dll planted beside the program");
        QVERIFY2(answer3 != kPlantedAnswer,
                 "D3D11CreateDevice was answered by the d3d11.dll planted beside the program");

        const QString system = SystemFolder() + QLatin1Char('/');
        for (const char* name : {"d3d11.dll", "dxgi.dll"}) {
            const QStringList loaded = ModulesNamed(QLatin1String(name));
            QVERIFY2(!loaded.isEmpty(), qPrintable(QStringLiteral("%1 was not loaded when called").arg(QLatin1String(name))));
            for (const QString& module : loaded)
                QVERIFY2(module.startsWith(system, Qt::CaseInsensitive),
                         qPrintable(QStringLiteral("%1 was loaded from %2, not from the system folder %3")
                                        .arg(QLatin1String(name), module, system)));
        }
    }
};

QTEST_GUILESS_MAIN(Direct3DStandInsTest)
#include "direct3d_stand_ins_test.moc"
