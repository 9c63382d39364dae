#pragma once

#include <QByteArray>

struct LayoutObject;
class TComponent;
class TForm;

// Builds a window from its stored layout: sets the window's own properties,
// creates each component in stored order (TButton, TImage, TLabel, TTimer,
// TMainMenu, TMenuItem) owned by the window, sets its properties and binds
// its events to the window's handlers by name.  Raises EReadError.
class LayoutReader {
public:
    explicit LayoutReader(TForm& form) : form_(form) {}

    void Read(const QByteArray& text);

private:
    void ReadProperties(TComponent& component, const LayoutObject& object);
    void ReadChildren(TComponent& parent, const LayoutObject& object);
    TComponent* Create(const LayoutObject& object);

    TForm& form_;
};
