#pragma once

#include <QColor>
#include <QWidget>
#include <vector>

#include "controls/tcomponent.h"

class FormClient;
class QMenuBar;
class TImage;
class TMainMenu;

// A top-level window built from a stored layout: a menu bar above a client
// area, the client area's surface painted in the window's colour with the
// window's pictures drawn on it, and the buttons as child windows above.
//
// Loading a layout (LoadLayout) reads it, creates the components in stored
// order, binds their events to the window's handlers by name, scales the
// layout once to the screen, and then runs OnCreate.  An error escaping
// OnCreate is reported and loading goes on; an error while reading is
// passed on as EReadError "Error reading <component>.<property>: <why>".
class TForm : public QWidget, public TComponent {
    Q_OBJECT
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    QWidget* Client() const;
    QString Caption() const { return windowTitle(); }
    int ClientWidth() const;
    int ClientHeight() const;
    QColor Color() const { return color_; }
    TMainMenu* Menu() const { return menu_; }
    QFont Font() const { return font(); }

    // Closes the window as its close box does.  The main window ends the
    // program; any other window hides.
    void Close();

    // Called when the application takes the mouse away (an error box):
    // a press in progress on a picture is forgotten.
    void CancelMode();

    void InvalidateClient(const QRect& rect);

    void SetProperty(const std::string& name, const LayoutValue& value) override;
    void SetEvent(const std::string& name, TNotifyEvent handler) override;

    // The picture that a press or release at `point` (client pixels) lands
    // on: the last-created enabled picture there, or none.
    TImage* ImageAt(const QPoint& point) const;
    void AddImage(TImage* image) { images_.push_back(image); }
    void RemoveImage(TImage* image) { std::erase(images_, image); }
    const std::vector<TImage*>& Images() const { return images_; }

protected:
    // Reads the layout from a resource path and creates the window from it.
    void LoadLayout(const QString& resource);
    void LoadLayoutText(const QByteArray& text);
    // The component of class T named `name`, for a field of the window;
    // raises EReadError when there is none.
    template <class T>
    T* Field(const char* name) const;
    // The event handler named `name` in the layout (OnCreate = FormCreate):
    // windows with handlers answer for their own names.
    virtual TNotifyEvent MethodAddress(const std::string& name);
    // Fills the window's fields with the components just read, before
    // OnCreate runs.
    virtual void BindFields() {}

    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class LayoutReader;
    [[noreturn]] void MissingField(const char* name) const;
    void ResolveMenu();
    void ScaleToScreen();
    void FinishLoading();
    // The menu bar's height at a window width (it may wrap); 0 without one.
    int MenuHeight(int width) const;
    void PlaceBars();

    FormClient* client_;
    TMainMenu* menu_ = nullptr;
    std::string menuName_;
    std::vector<TImage*> images_;
    QColor color_;
    QString fontName_ = QStringLiteral("MS Sans Serif");
    int fontHeight_ = -11;
    int designPixelsPerInch_ = 96;
    int designTextHeight_ = 13;
    QSize clientSize_{0, 0};
    TNotifyEvent onCreate_;
};

template <class T>
T* TForm::Field(const char* name) const
{
    T* component = dynamic_cast<T*>(FindComponent(name));
    if (!component)
        MissingField(name);
    return component;
}
