/*
 * Parses the layout text into a tree of objects and walks it depth first, turning its nodes into
 * live components of the form. A component is created and named, linked to its parent, given its
 * properties and events, and then its children are read the same way. An error stops the walk
 * partway, and nothing here removes the components already made.
 */
#include "controls/layout_reader.h"

#include "controls/tbutton.h"
#include "controls/tform.h"
#include "controls/timage.h"
#include "controls/tlabel.h"
#include "controls/tmain_menu.h"
#include "controls/tmenu_item.h"
#include "controls/ttimer.h"
#include "layout/layout_parser.h"
#include "platform_errors.h"

void LayoutReader::Read(const QByteArray& text)
{
    const LayoutObject root = LayoutParser::Parse(text);
    form_.SetName(root.name);
    ReadProperties(form_, root);
    ReadChildren(form_, root);
}

void LayoutReader::ReadChildren(TComponent& parent, const LayoutObject& object)
{
    for (const LayoutObject& child : object.children) {
        // The form is searched rather than the parent, so a name must be unique across the window,
        // not just among siblings.
        if (child.name.empty() || form_.FindComponent(child.name))
            throw EReadError("A component named " + child.name + " already exists");
        TComponent* component = Create(child);
        component->SetName(child.name);
        // Components directly under the form got it as their constructor argument; deeper ones,
        // such as an item within a menu, also need linking to their parent.
        if (&parent != &form_)
            parent.InsertChild(component);
        ReadProperties(*component, child);
        ReadChildren(*component, child);
    }
}

TComponent* LayoutReader::Create(const LayoutObject& object)
{
    const std::string& cls = object.className;
    if (cls == "TButton")
        return new TButton(&form_);
    if (cls == "TImage")
        return new TImage(&form_);
    if (cls == "TLabel")
        return new TLabel(&form_);
    if (cls == "TTimer")
        return new TTimer(&form_);
    if (cls == "TMainMenu")
        return new TMainMenu(&form_);
    if (cls == "TMenuItem")
        return new TMenuItem(&form_);
    throw EReadError("Class " + cls + " not found");
}

void LayoutReader::ReadProperties(TComponent& component, const LayoutObject& object)
{
    for (const auto& [name, value] : object.properties) {
        try {
            // A name longer than two characters that starts with On is taken as an event and its
            // value as a handler's name: OnTimer qualifies, a plain On does not.
            if (name.size() > 2 && name.compare(0, 2, "On") == 0) {
                TNotifyEvent handler = form_.MethodAddress(value.AsName());
                if (!handler)
                    throw EReadError("Invalid property value");
                component.SetEvent(name, std::move(handler));
            } else {
                component.SetProperty(name, value);
            }
        } catch (const Exception& e) {
            // Puts the place in front of the cause, as in "Error reading Timer1.OnTimer: Invalid
            // property value".
            throw EReadError("Error reading " + component.Name() + "." + name + ": " + e.Message());
        }
    }
}
