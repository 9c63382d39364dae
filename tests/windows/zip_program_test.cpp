// The program as a player gets it, unpacked from the zip (ctest unpacks it
// into MELTESHOK_ZIP_DIR first): its resources as Explorer and Windows read
// them, and what it loads when it runs: nothing but Windows' own libraries
// where Qt is linked in (MELTESHOK_WINDOWS_STATIC), else Qt's libraries and
// plugins from its own folder.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "debugged_run.h"
#include "icon_group.h"
#include "process_windows.h"

namespace {

QString ZipFolder() { return QDir::fromNativeSeparators(qEnvironmentVariable("MELTESHOK_ZIP_DIR")); }
QString Program() { return ZipFolder() + QStringLiteral("/melteshok.exe"); }

std::wstring Wide(const QString& text) { return QDir::toNativeSeparators(text).toStdWString(); }

// The program's file opened for its resources only.
struct ResourceModule {
    HMODULE module = LoadLibraryExW(Wide(Program()).c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ~ResourceModule()
    {
        if (module)
            FreeLibrary(module);
    }
};

QByteArray Resource(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    const HRSRC found = FindResourceW(module, name, type);
    if (!found)
        return {};
    const HGLOBAL loaded = LoadResource(module, found);
    return QByteArray(static_cast<const char*>(LockResource(loaded)), int(SizeofResource(module, found)));
}

QString VersionString(const std::vector<char>& block, const wchar_t* name)
{
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\041904B0\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0)
        return {};
    return QString::fromWCharArray(static_cast<const wchar_t*>(value));
}

// The program's top-level window of the given class, if it has one.
HWND WindowOfProcess(qint64 processId, const wchar_t* className)
{
    for (HWND hwnd : TopLevelWindowsOf(DWORD(processId))) {
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        if (wcscmp(name, className) == 0)
            return hwnd;
    }
    return nullptr;
}

// The files of the modules (the program and its DLLs) loaded into a
// running process, as Windows lists them.
QStringList ModulesOf(qint64 processId)
{
    QStringList modules;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, DWORD(processId));
    if (snapshot == INVALID_HANDLE_VALUE)
        return modules;
    MODULEENTRY32W module{};
    module.dwSize = sizeof module;
    for (BOOL more = Module32FirstW(snapshot, &module); more; more = Module32NextW(snapshot, &module))
        modules << QDir::fromNativeSeparators(QString::fromWCharArray(module.szExePath));
    CloseHandle(snapshot);
    return modules;
}

// Starts the zip's program with nothing but its own folder (and one more
// variable set in its environment), waits for its application window,
// lists the modules loaded into it when `modules` is given, then asks it to
// close as Windows' "End task" does: it must end with 0.  `log` gets what
// it wrote to its standard error.  (A failure is the calling test's.)
void RunAloneAndClose(const QString& program, const char* variable, const char* value, QByteArray* log,
                      QStringList* modules)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_PLUGIN_PATH", "WINEPATH", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    environment.insert(QString::fromLatin1(variable), QString::fromLatin1(value));
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    process.start();
    QVERIFY(process.waitForStarted(60000));
    HWND entry = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((*log += process.readAllStandardError(),
                              entry = WindowOfProcess(process.processId(), L"MelteshokApplicationWindow"),
                              (entry && IsWindowVisible(entry)) || process.state() != QProcess::Running),
                             120000);
    QVERIFY2(entry, log->constData());
    if (modules)
        *modules = ModulesOf(process.processId());
    PostMessageW(entry, WM_CLOSE, 0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 60000);
    *log += process.readAllStandardError();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

// The DLLs a program's import tables name, in lower case: those Windows
// loads with the program, and those it loads on the first call
// (delay-loaded).
QStringList ImportedDlls(const QByteArray& file)
{
    QStringList dlls;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.constData());
    if (file.size() < int(sizeof(IMAGE_DOS_HEADER)) || dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0 ||
        dos->e_lfanew + qsizetype(sizeof(IMAGE_NT_HEADERS64)) > file.size())
        return dlls;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(file.constData() + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    auto offset = [&](DWORD rva) -> qsizetype {
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& section = sections[i];
            const DWORD size = std::max<DWORD>(section.Misc.VirtualSize, section.SizeOfRawData);
            if (rva >= section.VirtualAddress && rva < section.VirtualAddress + size)
                return qsizetype(rva - section.VirtualAddress + section.PointerToRawData);
        }
        return -1;
    };
    auto nameAt = [&](DWORD rva) {
        const qsizetype at = offset(rva);
        return at < 0 || at >= file.size() ? QStringLiteral("?") : QString::fromLatin1(file.constData() + at).toLower();
    };
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (qsizetype at = imports.VirtualAddress ? offset(imports.VirtualAddress) : -1;
         at >= 0 && at + qsizetype(sizeof(IMAGE_IMPORT_DESCRIPTOR)) <= file.size(); at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(file.constData() + at);
        if (!entry->Name)
            break;
        dlls << nameAt(entry->Name);
    }
    // A delay-load descriptor: eight 32-bit fields, the DLL's name second.
    const IMAGE_DATA_DIRECTORY& delayed = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT];
    for (qsizetype at = delayed.VirtualAddress ? offset(delayed.VirtualAddress) : -1;
         at >= 0 && at + 32 <= file.size(); at += 32) {
        const auto* entry = reinterpret_cast<const DWORD*>(file.constData() + at);
        if (!entry[1])
            break;
        dlls << nameAt(entry[1]) + QStringLiteral(" (delay-loaded)");
    }
    return dlls;
}

// The graphics libraries the game must not load before its first frame:
// they set up the graphics driver (under Wine all of OpenGL), though the
// game paints with Qt's raster engine alone.
const QRegularExpression& GraphicsLibrary()
{
    static const QRegularExpression library(
        QStringLiteral("(^|/)(d3d9|d3d11|dxgi|d3d12|dcomp|opengl32|wined3d|vulkan-1|winevulkan)\\.dll\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return library;
}

// The entry of NAME in the name table of the resources that Qt's resource
// compiler links into a program: its length (16 bits) and its hash (32
// bits), both big-endian, then its letters in UTF-16, big-endian too.
QByteArray ResourceNameEntry(const QString& name)
{
    quint32 hash = 0;
    for (const QChar letter : name) {
        hash = (hash << 4) + letter.unicode();
        hash ^= (hash & 0xf0000000) >> 23;
        hash &= 0x0fffffff;
    }
    QByteArray entry;
    entry.append(char(name.size() >> 8)).append(char(name.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        entry.append(char(hash >> shift));
    for (const QChar letter : name)
        entry.append(char(letter.unicode() >> 8)).append(char(letter.unicode()));
    return entry;
}

}  // namespace

class ZipProgramTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(Program()), qPrintable(Program() + QStringLiteral(" is missing")));
    }

    // Explorer, shortcuts and the Start menu show the program's first icon:
    // the horse, 50 × 39 at 8 bits, named MAINICON, its image the one of
    // assets/horse.ico byte for byte.
    void theProgramsIconIsTheHorse()
    {
        QCOMPARE(ExtractIconExW(Wide(Program()).c_str(), -1, nullptr, nullptr, 0), 1u);
        ResourceModule program;
        QVERIFY(program.module);
        QCOMPARE(QString::fromStdWString(FirstIconGroup(program.module)), QStringLiteral("MAINICON"));

        const QByteArray group = Resource(program.module, L"MAINICON", RT_GROUP_ICON);
        QVERIFY(group.size() >= int(sizeof(IconGroupHeader) + sizeof(IconGroupEntry)));
        const auto* header = reinterpret_cast<const IconGroupHeader*>(group.constData());
        QCOMPARE(header->count, WORD(1));
        const auto* entry = reinterpret_cast<const IconGroupEntry*>(header + 1);
        QCOMPARE(int(entry->width), 50);
        QCOMPARE(int(entry->height), 39);
        QCOMPARE(int(entry->bitCount), 8);
        const QByteArray image = Resource(program.module, MAKEINTRESOURCEW(entry->id), RT_ICON);

        QFile file(QStringLiteral(MELTESHOK_ASSETS "/horse.ico"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray ico = file.readAll();
        const auto* icoEntry = reinterpret_cast<const IconFileEntry*>(ico.constData() + sizeof(IconGroupHeader));
        QVERIFY(image == ico.mid(int(icoEntry->offset), int(icoEntry->bytes)));
    }

    // Explorer's properties: "Мельтешок", version 1.0.
    void theVersionResourceNamesTheGame()
    {
        const std::wstring program = Wide(Program());
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &handle);
        QVERIFY(size > 0);
        std::vector<char> block(size);
        QVERIFY(GetFileVersionInfoW(program.c_str(), 0, size, block.data()));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        QVERIFY(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        QCOMPARE(fixed->dwFileVersionMS, DWORD(MAKELONG(0, 1)));
        QCOMPARE(fixed->dwProductVersionMS, DWORD(MAKELONG(0, 1)));
        QVERIFY(!(fixed->dwFileFlags & VS_FF_DEBUG));
        QCOMPARE(VersionString(block, L"ProductName"), QStringLiteral("Мельтешок"));
        QCOMPARE(VersionString(block, L"FileDescription"), QStringLiteral("Мельтешок"));
        QCOMPARE(VersionString(block, L"ProductVersion"), QStringLiteral("1.0"));
        QCOMPARE(VersionString(block, L"OriginalFilename"), QStringLiteral("melteshok.exe"));
    }

    // The application manifest Windows reads as it starts the program:
    // the program runs as the user who starts it, without uiAccess,
    // declares the Windows versions it was made for, and gets version 6 of
    // the common controls, so that the system's message boxes wear today's
    // look.  The screen's density is left to Qt, which the layouts'
    // scaling is built on.
    void theManifestAsksForTodaysControlsAndNoElevation()
    {
        ResourceModule program;
        QVERIFY(program.module);
        const QString manifest = QString::fromUtf8(
            Resource(program.module, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST));
        QVERIFY2(!manifest.isEmpty(), "the program has no manifest");
        QVERIFY(manifest.contains(QRegularExpression(QStringLiteral("requestedExecutionLevel\\s+level=\"asInvoker\""))));
        QVERIFY(manifest.contains(QStringLiteral("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}")));  // Windows 10 and 11
        QVERIFY(!manifest.contains(QStringLiteral("dpiAware"), Qt::CaseInsensitive));

        const std::wstring path = Wide(Program());
        ACTCTXW request{};
        request.cbSize = sizeof request;
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = path.c_str();
        request.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
        const HANDLE context = CreateActCtxW(&request);
        QVERIFY2(context != INVALID_HANDLE_VALUE, "Windows does not take the program's manifest");
        // The execution level and uiAccess as Windows reads them: with
        // uiAccess="true" Windows refuses to start a program that is not
        // signed and installed in a secure folder.
        ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level{};
        QVERIFY(QueryActCtxW(0, context, nullptr, RunlevelInformationInActivationContext, &level, sizeof level,
                             nullptr));
        QCOMPARE(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
        QVERIFY2(!level.UiAccess, "the manifest asks for uiAccess=\"true\": Windows would not start the game");
        ULONG_PTR cookie = 0;
        QVERIFY(ActivateActCtx(context, &cookie));
        // The common controls the program gets: version 6 lives in the
        // side-by-side store, as the assembly
        // ...\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6.0.*\comctl32.dll
        // (Wine's reports 5.81 through DllGetVersion, so the place tells).
        const HMODULE controls = LoadLibraryW(L"comctl32.dll");
        wchar_t controlsPath[MAX_PATH] = {};
        GetModuleFileNameW(controls, controlsPath, MAX_PATH);
        DeactivateActCtx(0, cookie);
        ReleaseActCtx(context);
        const QString loaded = QString::fromWCharArray(controlsPath);
        QVERIFY2(loaded.contains(QRegularExpression(QStringLiteral("microsoft\\.windows\\.common-controls_[0-9a-f]+_6\\.0\\."),
                                                    QRegularExpression::CaseInsensitiveOption)),
                 qPrintable(loaded));
    }

    // A GUI program, as its PE header tells the loader: a console program
    // would open a console window behind the game.
    void theProgramIsAGuiProgram()
    {
        QFile file(Program());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(4096);
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(head.constData());
        QVERIFY(head.size() >= int(sizeof(IMAGE_DOS_HEADER)) && dos->e_magic == IMAGE_DOS_SIGNATURE);
        QVERIFY(dos->e_lfanew > 0 && dos->e_lfanew + int(sizeof(IMAGE_NT_HEADERS64)) <= head.size());
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(head.constData() + dos->e_lfanew);
        QCOMPARE(nt->Signature, DWORD(IMAGE_NT_SIGNATURE));
        QCOMPARE(nt->OptionalHeader.Magic, WORD(IMAGE_NT_OPTIONAL_HDR64_MAGIC));
        QVERIFY2(nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI,
                 qPrintable(QStringLiteral("melteshok.exe's subsystem is %1, not the GUI's (%2): a console window "
                                           "would open behind the game")
                                .arg(nt->OptionalHeader.Subsystem)
                                .arg(IMAGE_SUBSYSTEM_WINDOWS_GUI)));
    }

#ifdef MELTESHOK_WINDOWS_STATIC
    // Started with nothing but its own folder, the program comes up on
    // Qt's Windows platform with the native Windows style, both linked in,
    // and loads no library but Windows' own: none from its folder, no Qt
    // and no compiler runtime from anywhere.  Asked for a style it has not
    // got (QT_STYLE_OVERRIDE), Qt names the ones it has; the native one
    // among them is the one a program on Windows takes by default.  Then
    // it ends with 0 when Windows asks it to close ("End task").
    void theProgramRunsAloneWithTheNativeStyle()
    {
        QByteArray log;
        QStringList modules;
        RunAloneAndClose(Program(), "QT_STYLE_OVERRIDE", "no-such-style", &log, &modules);
        if (QTest::currentTestFailed())
            return;

        const QString seen = modules.join(QLatin1Char('\n'));
        QVERIFY2(modules.size() > 1, qPrintable(QStringLiteral("the modules were not listed: ") + seen));
        static const QRegularExpression notWindows(
            QStringLiteral("/(Qt6[^/]*|qwindows|q[^/]*style|libstdc\\+\\+-6|libgcc_s_seh-1|libwinpthread-1|"
                           "libssp-0|libjpeg[^/]*)\\.dll$"),
            QRegularExpression::CaseInsensitiveOption);
        const QString folder = ZipFolder() + QLatin1Char('/');
        for (const QString& module : modules) {
            QVERIFY2(!notWindows.match(module).hasMatch(),
                     qPrintable(QStringLiteral("the program loaded a library it should have in itself: ") + module));
            QVERIFY2(!module.startsWith(folder, Qt::CaseInsensitive) ||
                         module.compare(Program(), Qt::CaseInsensitive) == 0,
                     qPrintable(QStringLiteral("the program loaded a library from its own folder: ") + module));
        }

        static const QRegularExpression available(QStringLiteral("Available styles: ([^\r\n]*)"));
        const QRegularExpressionMatch styles = available.match(QString::fromLocal8Bit(log));
        QVERIFY2(styles.hasMatch(), log.constData());
        QVERIFY2(styles.captured(1).contains(QRegularExpression(QStringLiteral("\\b(windowsvista|windows11)\\b"),
                                                                QRegularExpression::CaseInsensitiveOption)),
                 qPrintable(styles.captured(1)));
    }

    // No graphics library in the program's import tables: Windows would
    // load it with the program, and with it the graphics driver.
    void theProgramImportsNoGraphicsLibrary()
    {
        QFile file(Program());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList imports = ImportedDlls(file.readAll());
        QVERIFY2(imports.contains(QStringLiteral("kernel32.dll")),
                 qPrintable(QStringLiteral("the import table was not read: ") + imports.join(u',')));
        for (const QString& dll : imports)
            QVERIFY2(!GraphicsLibrary().match(dll).hasMatch(),
                     qPrintable(QStringLiteral("melteshok.exe imports %1; it imports: %2").arg(dll, imports.join(u','))));
    }

    // By the time the game window is first painted (shown, and nothing of
    // it left to paint), the program has loaded no graphics library, not
    // even for a moment: the debugger sees each DLL load.  Then "End task"
    // ends it with 0.
    void theProgramLoadsNoGraphicsLibraryBeforeItsFirstFrame()
    {
        for (const wchar_t* name : {L"QT_PLUGIN_PATH", L"WINEPATH", L"QT_QPA_PLATFORM"})
            SetEnvironmentVariableW(name, nullptr);
        const DebuggedRun run = RunAsDebugger(
            Wide(Program()), FirstPainted(L"Мельтешок"),
            [](DWORD processId) {
                PostMessageW(WindowOfProcess(processId, L"MelteshokApplicationWindow"), WM_CLOSE, 0, 0);
            });
        QStringList loaded;
        for (const std::wstring& dll : run.loaded)
            loaded << QDir::fromNativeSeparators(QString::fromStdWString(dll));
        const QString seen = loaded.join(u'\n');
        QVERIFY2(run.failure.empty(), qPrintable(QString::fromStdWString(run.failure)));
        QVERIFY2(run.reached, qPrintable(QStringLiteral("the game window was never painted; loaded:\n") + seen));
        QVERIFY2(loaded.size() > 2, qPrintable(QStringLiteral("the debugger saw no DLL load: ") + seen));
        for (const QString& dll : loaded)
            QVERIFY2(!GraphicsLibrary().match(dll).hasMatch(),
                     qPrintable(QStringLiteral("the program loaded %1 before its first frame; it loaded:\n%2").arg(dll, seen)));
        QCOMPARE(run.exitCode, 0);
    }

    // Qt Widgets' common style pictures (qstyle.qrc, under
    // /qt-project.org/styles/commonstyle) are left out of the program: its
    // resources' name table has none of their names, though it has the
    // game's own (the layouts, under /ui).
    void theProgramHoldsNoneOfQtsCommonStylePictures()
    {
        QFile file(Program());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray program = file.readAll();
        for (const char* own : {"ui", "unit1.dfm", "unit2.dfm"})
            QVERIFY2(program.contains(ResourceNameEntry(QLatin1String(own))),
                     qPrintable(QStringLiteral("the game's own resource %1 is not found: the search is wrong")
                                    .arg(QLatin1String(own))));
        for (const char* picture : {"commonstyle", "filelink-16.png", "standardbutton-cancel-16.png", "cdr-16.png"})
            QVERIFY2(!program.contains(ResourceNameEntry(QLatin1String(picture))),
                     qPrintable(QStringLiteral("melteshok.exe holds Qt's common style pictures (%1): "
                                               "melteshok_drop_qt_style_pictures (cmake/windows_link.cmake) "
                                               "did not leave them out")
                                    .arg(QLatin1String(picture))));
    }
#else
    // Started with nothing but its own folder, the program takes Qt's
    // Windows platform and the native Windows style from there (with
    // QT_DEBUG_PLUGINS set, Qt names each plugin library it loaded as it
    // unloads it at the end), comes up, and ends with 0 when Windows asks
    // it to close ("End task").
    void theProgramRunsOnItsOwnPluginsWithTheNativeStyle()
    {
        QByteArray log;
        RunAloneAndClose(Program(), "QT_DEBUG_PLUGINS", "1", &log, nullptr);
        if (QTest::currentTestFailed())
            return;

        QStringList loaded;
        static const QRegularExpression loadedLibrary(QStringLiteral("\"([^\"]+)\" unloaded library"));
        for (auto match = loadedLibrary.globalMatch(QString::fromLocal8Bit(log)); match.hasNext();)
            loaded << QDir::fromNativeSeparators(match.next().captured(1));
        const QString folder = ZipFolder();
        auto loadedFromTheZip = [&](const QString& pattern) {
            const QRegularExpression wanted(QStringLiteral("^") + QRegularExpression::escape(folder) + pattern,
                                            QRegularExpression::CaseInsensitiveOption);
            return std::any_of(loaded.cbegin(), loaded.cend(),
                               [&](const QString& path) { return wanted.match(path).hasMatch(); });
        };
        const QString seen = loaded.join(QLatin1Char('\n'));
        QVERIFY2(loadedFromTheZip(QStringLiteral("/platforms/qwindows\\.dll$")), qPrintable(seen));
        QVERIFY2(loadedFromTheZip(QStringLiteral("/styles/q(windowsvista|modernwindows)style\\.dll$")),
                 qPrintable(seen));
    }
#endif
};

QTEST_GUILESS_MAIN(ZipProgramTest)
#include "zip_program_test.moc"
