#include "system/error_box.h"

#include <emscripten/val.h>

// The browser's own modal box (window.alert): the caption, a blank line
// and the text, one OK button.  It stops the page until OK, so the
// program's windows take no input meanwhile, without a nested event loop
// (which WebAssembly can only have with asyncify, at a third more code).
namespace {
void Alert(const QString& caption, const QString& text)
{
    const QString message = text.isEmpty() ? caption : caption + QStringLiteral("\n\n") + text;
    emscripten::val::global("window").call<void>("alert", message.toStdString());
}
}  // namespace

void ErrorBox::Show(QWidget* owner, const QString& caption, const QString& text)
{
    (void)owner;
    Alert(caption, text);
}

// An alert has already ended when anything else can run.
void ErrorBox::Dismiss() {}

void ErrorBox::ShowUnowned(const QString& caption, const QString& text) { Alert(caption, text); }
