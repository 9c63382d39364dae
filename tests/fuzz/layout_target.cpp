// Fuzz target: any bytes read as a window layout.  Reading ends either in a
// window or in EReadError with a message; no other error, no crash, no hang.
// A window that was read is also drawn (a bounded part of it), so that its
// pictures are decoded and its controls painted.

#include <QEvent>
#include <QImage>
#include <set>
#include <string>
#include <typeinfo>

#include "controls/tform.h"
#include "fuzz_support.h"
#include "picture/tjpeg_image.h"
#include "platform_errors.h"

namespace {

// A window that answers to the handler names the game window's layout binds;
// its handlers do nothing.
class LayoutWindow final : public TForm {
public:
    LayoutWindow() : TForm(nullptr) {}

    void Load(const QByteArray& text) { LoadLayoutText(text); }

protected:
    TNotifyEvent MethodAddress(const std::string& name) override
    {
        static const std::set<std::string> known = {
            "FormCreate",    "Timer1Timer",  "btnCloseClick",  "btnGetClick",
            "btnPauseClick", "btnStartClick", "mnuEasyClick",  "mnuNormalClick",
            "mnuHardClick",  "Image1Click",
        };
        if (!known.count(name))
            return nullptr;
        return [](TObject*) {};
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartOffscreenApplication();
    TJPEGImage::RegisterFormat();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text = fuzz::Bytes(data, size);
    auto* window = new LayoutWindow;
    bool read = false;
    try {
        window->Load(text);
        read = true;
    } catch (const EReadError& error) {
        if (error.Message().empty())
            fuzz::Violation("EReadError without a message");
    } catch (const std::exception& error) {
        fuzz::Violation(std::string("reading raised ") + typeid(error).name() + ": " + error.what());
    } catch (...) {
        fuzz::Violation("reading raised something that is no std::exception");
    }
    if (read) {
        // A picture that cannot be decoded is reported by the window itself
        // (to stderr here, with no application object); it must not escape.
        QImage canvas(240, 160, QImage::Format_RGB32);
        window->render(&canvas, QPoint(), QRegion(0, 0, canvas.width(), canvas.height()));
    }
    delete window;
    QCoreApplication::sendPostedEvents();
    return 0;
}
